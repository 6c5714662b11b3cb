// Every setting in effect as "section/key=value" lines, in the order of the
// settings tables (the keys the program reads; keys it only writes are left
// out). Values are what the next save would write, defaults filled in;
// floating-point values with the given decimal separator; procedure lines
// without their leading "." (none for a damaged procedure); users by name only (control characters escaped,
// PrintableUserName): no password or hash.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

struct AppSettings;
struct MainWindowProps;
class TUserList;

std::vector<std::string> DescribeSettings(const AppSettings& s, const TUserList& users,
                                          const MainWindowProps& window, char decimalSeparator);

}  // namespace silotherm
