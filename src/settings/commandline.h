// The program's command line: the three mode switches and the --dir option.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

// Fixed for the whole run.
struct CommandLineModes {
    bool Debug = false;     // "debug": the debug page and its message list
    bool AutoSave = false;  // "autosave": unsaved measurements saved at close without a question
    bool NoCom = false;     // "no_com": polls without the port, replayed from "nocom.log"
};

struct ProgramArgs {
    CommandLineModes Modes;
    std::string Dir;  // --dir D or --dir=D; empty when absent
};

// args as the process got them, the program path first. Every argument is
// compared with "debug", "autosave" and "no_com" without regard to case; the
// others are ignored, except that the value after --dir is never taken as a
// switch.
ProgramArgs ParseProgramArgs(const std::vector<std::string>& args);

}  // namespace silotherm
