// Line speeds that have no B<rate> constant (14400, 56000, 128000, ...):
// set through the kernel's termios2 interface, which cannot share a
// translation unit with <termios.h>.
#pragma once

#include <cstdint>

namespace silotherm {

// Sets the input and output speed of an open tty to `baud`; 0 or errno.
int SetCustomBaudRate(int fd, uint32_t baud);

}  // namespace silotherm
