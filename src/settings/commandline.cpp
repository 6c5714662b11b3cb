/*
 * Turns the process arguments into the run's mode switches and folder, scanning left to right so
 * that a later --dir overrides an earlier one.
 */
#include "commandline.h"

#include <string_view>

namespace silotherm {

namespace {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace

ProgramArgs ParseProgramArgs(const std::vector<std::string>& args) {
    ProgramArgs out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dir") {
            // The following argument is consumed even if it reads like a switch, so "--dir debug"
            // sets Dir to debug; a trailing --dir with nothing after it is ignored.
            if (i + 1 < args.size()) out.Dir = args[++i];
            continue;
        }
        if (a.rfind("--dir=", 0) == 0) {
            out.Dir = a.substr(6);
            continue;
        }
        const std::string lower = AsciiLower(a);
        if (lower == "debug") out.Modes.Debug = true;
        else if (lower == "autosave") out.Modes.AutoSave = true;
        else if (lower == "no_com") out.Modes.NoCom = true;
    }
    return out;
}

}  // namespace silotherm
