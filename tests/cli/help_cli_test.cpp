// Every subcommand answers --help with its own usage, also the ones added
// later: the list is taken from the program's own command list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"

using clitest::RunCli;

namespace {

// The command names of "silotherm-cli --help": the first word of each
// indented line.
std::vector<std::string> CommandNames() {
    const auto help = RunCli({"--help"});
    std::vector<std::string> names;
    std::istringstream in(help.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) != 0) continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(CliHelp, EverySubcommandAnswersHelpWithItsUsage) {
    const auto names = CommandNames();
    ASSERT_GE(names.size(), 8u);
    for (const auto& name : names) {
        for (const std::string flag : {"--help", "-h"}) {
            auto r = RunCli({name, flag});
            EXPECT_EQ(r.exitCode, 0) << name << " " << flag << ": " << r.err;
            EXPECT_EQ(r.out.rfind("usage: silotherm-cli " + name + " ", 0), 0u) << r.out;
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
}

TEST(CliHelp, HelpWinsOverOtherArgumentsAndSaysWhatTheyMean) {
    // Nothing is checked or touched: no device is opened, no date parsed.
    auto r = RunCli({"controller", "--device", "/nonexistent", "set-time", "99.99.9999", "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("set-time [dd.mm.yyyy hh:nn:ss[.zzz]]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("years 2000..2099"), std::string::npos) << r.out;
}
