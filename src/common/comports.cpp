/*
 * Maps serial port numbers to Linux device paths and lists the ports present, with one numbering
 * for both directions. NumberOfTty turns a kernel tty name into a number, PortDevicePath turns a
 * number back into a path, and a COM<N> entry in the optional port folder takes precedence over
 * the kernel names.
 */
#include "comports.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace silotherm {

namespace {

// Accepts only one to six ASCII digits, so the value stays below 1000000 and cannot overflow int.
// Signs, spaces and an empty string are rejected and out is left untouched.
bool ParseNumber(std::string_view text, int& out) {
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// An unset variable and an empty one both give an empty string, which callers treat as no port
// folder.
std::string PortDir() {
    const char* dir = std::getenv("SILOTHERM_PORT_DIR");
    return (dir && *dir) ? std::string(dir) : std::string();
}

// The lstat fallback makes a dangling symbolic link count as present, since stat follows the link
// and fails.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

// The port number of a kernel tty name, or 0 when it is not a serial port name.
int NumberOfTty(std::string_view name) {
    int k = 0;
    // The ranges mirror PortDevicePath: ttyS0..ttyS98 give 1..99, ttyUSB3 gives 103 and ttyACM0
    // gives 200. ttyS99 or higher and ttyUSB100 give 0 and are skipped.
    if (name.rfind("ttyS", 0) == 0 && ParseNumber(name.substr(4), k) && k < 99) return k + 1;
    if (name.rfind("ttyUSB", 0) == 0 && ParseNumber(name.substr(6), k) && k < 100) return 100 + k;
    if (name.rfind("ttyACM", 0) == 0 && ParseNumber(name.substr(6), k) && k < 100) return 200 + k;
    return 0;
}

}  // namespace

// A COM<N> entry in the port folder wins over the kernel names. For example, 103 with no such
// entry gives /dev/ttyUSB3.
std::string PortDevicePath(int number) {
    const std::string dir = PortDir();
    if (!dir.empty()) {
        std::string entry = dir + "/COM" + std::to_string(number);
        if (Exists(entry)) return entry;
    }
    if (number >= 1 && number <= 99) return "/dev/ttyS" + std::to_string(number - 1);
    if (number >= 100 && number < 200) return "/dev/ttyUSB" + std::to_string(number - 100);
    if (number >= 200 && number < 300) return "/dev/ttyACM" + std::to_string(number - 200);
    return "/dev/ttyS" + std::to_string(number);  // never exists: opening it fails plainly
}

bool ListComPorts(std::vector<int>& list, bool sorted) {
    std::vector<int> found;
    bool readable = false;
    // Opening either /sys/class/tty or the port folder counts as success, even when no port is
    // found.
    if (DIR* d = ::opendir("/sys/class/tty")) {
        readable = true;
        while (dirent* e = ::readdir(d)) {
            const int n = NumberOfTty(e->d_name);
            if (n == 0) continue;
            // Every ttyS line has a sysfs entry; only those with a driver exist.
            const std::string driver = std::string("/sys/class/tty/") + e->d_name + "/device/driver";
            if (Exists(driver)) found.push_back(n);
        }
        ::closedir(d);
    }
    const std::string dir = PortDir();
    if (!dir.empty()) {
        if (DIR* d = ::opendir(dir.c_str())) {
            readable = true;
            while (dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                int n = 0;
                if (name.rfind("COM", 0) == 0 && ParseNumber(name.substr(3), n) && n > 0)
                    found.push_back(n);
            }
            ::closedir(d);
        }
    }
    if (!readable) return false;
    // The found numbers are deduplicated only among themselves, so a port in both sources appears
    // once. Numbers already in list are not compared with them, and with sorted the whole list is
    // sorted, old entries included.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    list.insert(list.end(), found.begin(), found.end());
    if (sorted) std::sort(list.begin(), list.end());
    return true;
}

}  // namespace silotherm
