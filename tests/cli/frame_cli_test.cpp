#include <gtest/gtest.h>

#include "cli_runner.h"

using clitest::RunCli;

TEST(CliFrame, BuildsTheRequestFrame) {
    auto r = RunCli({"frame", "53 fe", "FA", "000001"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC\n");
}

TEST(CliFrame, CrcOfTheDigits) {
    auto r = RunCli({"crc", "31 32 33 34 35 36 37 38 39"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "C2B7\n");
}

TEST(CliFrame, CheckAcceptsAGoodFrameAndNamesTheCrcFailure) {
    auto ok = RunCli({"check", "A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "OK\n");
    auto bad = RunCli({"check", "A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 ED"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Ошибка CRC.\nНадо : EC24\nПолучили : ED24\n");
    auto shortFrame = RunCli({"check", "A0 26 06 D3 FE FA"});
    EXPECT_EQ(shortFrame.exitCode, 1);
    auto noStart = RunCli({"check", "A0 A0 26 06"});
    EXPECT_EQ(noStart.exitCode, 1);
}

TEST(CliFrame, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"frame"},                       // no octets
        {"frame", "1"},                  // odd digit count
        {"frame", "zz"},                 // not hex
        {"frame", std::string(512, 'A')},  // 256 octets
        {"crc"},
        {"crc", std::string(1026, '0')},  // 513 octets
        {"nonsense"},
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1].substr(0, 8) : "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(CliFrame, NoCommandIsAOneLineUsageError) {
    auto r = RunCli({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    auto help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("controller --device PATH"), std::string::npos) << help.out;
}
