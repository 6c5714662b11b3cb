// silotherm-cli token: a new token printed once and kept only as its hash,
// listed by name, removed; names that are not plain words refused.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_WEB

#include "cli_runner.h"
#include "testutil.h"

using clitest::Lines;
using clitest::RunCli;

// A successful add prints exactly one line, the token: 64 lowercase hex digits. The webtokens file
// must not contain that text, so what is stored is never the printed token.
TEST(TokenCli, AddPrintsATokenOnceListNamesItRemoveRevokesIt) {
    testutil::TempDir dir;
    const auto add = RunCli({"token", "add", "grafana", "--dir", dir.path()});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    const std::vector<std::string> out = Lines(add.out);
    ASSERT_EQ(out.size(), 1u);
    const std::string token = out[0];
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(testutil::ReadFile(dir.file("webtokens")).find(token), std::string::npos) << "only the hash is kept";

    // A refusal such as a duplicate name exits with 1, as the second remove does below. Bad usage
    // exits with 2 instead.
    EXPECT_EQ(RunCli({"token", "add", "grafana", "--dir", dir.path()}).exitCode, 1) << "a name is taken once";
    ASSERT_EQ(RunCli({"token", "add", "scada", "--dir", dir.path()}).exitCode, 0);
    // list prints only the names, one a line, and never a token.
    EXPECT_EQ(RunCli({"token", "list", "--dir", dir.path()}).out, "grafana\nscada\n");

    EXPECT_EQ(RunCli({"token", "remove", "grafana", "--dir", dir.path()}).exitCode, 0);
    EXPECT_EQ(RunCli({"token", "list", "--dir", dir.path()}).out, "scada\n");
    const auto again = RunCli({"token", "remove", "grafana", "--dir", dir.path()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("Нет токена grafana"), std::string::npos) << again.err;
}

TEST(TokenCli, UsageErrors) {
    testutil::TempDir dir;
    // Each case is bad usage: no subcommand, an unknown one, a missing name, a name with a blank
    // or with non-ASCII letters, or list with an extra word.
    const std::vector<std::vector<std::string>> cases = {
        {"token"},
        {"token", "rotate", "x"},
        {"token", "add"},
        {"token", "add", "two words"},
        {"token", "add", "имя"},
        {"token", "list", "extra"},
    };
    for (auto args : cases) {
        args.push_back("--dir");
        args.push_back(dir.path());
        // args[1] is the subcommand. For the bare {"token"} case it is "--dir", because the folder
        // options are appended first.
        EXPECT_EQ(RunCli(args).exitCode, 2) << args[1];
    }
}

#endif  // SILOTHERM_HAVE_WEB
