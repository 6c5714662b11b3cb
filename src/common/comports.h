// Serial port numbers on Linux. Port N is $SILOTHERM_PORT_DIR/COM<N> when that
// variable is set and the entry exists; otherwise 1..99 is /dev/ttyS<N-1>,
// 100+k is /dev/ttyUSB<k> and 200+k is /dev/ttyACM<k>.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

std::string PortDevicePath(int number);

// Appends the numbers of the ports present (those with a driver under
// /sys/class/tty, and the COM<N> entries of $SILOTHERM_PORT_DIR); the list is
// not cleared first. False, list unchanged, when no port list could be read.
bool ListComPorts(std::vector<int>& list, bool sorted);

}  // namespace silotherm
