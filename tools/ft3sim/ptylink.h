// A pseudo-terminal standing in for the serial line, reachable through a
// symlink. The simulator keeps a descriptor of the terminal side open, so a
// program that closes and re-opens the line does not end the link.
#pragma once

#include <string>

namespace silotherm::ft3sim {

class PtyLink {
public:
    // Creates the pseudo-terminal (raw mode) and the symlink at linkPath; an
    // existing symlink there is replaced. Throws std::runtime_error.
    explicit PtyLink(std::string linkPath);
    // Removes the symlink (when it still points to this terminal).
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Non-blocking descriptor of the controller side.
    int MasterFd() const { return master_; }
    const std::string& TerminalPath() const { return terminal_; }
    const std::string& LinkPath() const { return link_; }

private:
    std::string link_;
    std::string terminal_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace silotherm::ft3sim
