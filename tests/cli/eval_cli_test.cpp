#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "cli_runner.h"
#include "testutil.h"

using clitest::RunCli;

namespace {
std::string WriteText(const testutil::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return dir.file(name);
}
}  // namespace

TEST(CliEval, DefaultProcedure) {
    auto r = RunCli({"eval", "1051", "1000", "10", "60"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "40\n");
    auto same = RunCli({"eval", "-5", "-5", "0", "0"});
    EXPECT_EQ(same.out, "65535\n");
}

TEST(CliEval, ProcedureFromAFile) {
    testutil::TempDir dir;
    // A bare expression, with an editor's byte-order mark in front.
    auto sum = RunCli({"eval", "--file", WriteText(dir, "sum.txt", "\xEF\xBB\xBFU1+U2"), "3", "4", "0", "0"});
    EXPECT_EQ(sum.exitCode, 0) << sum.err;
    EXPECT_EQ(sum.out, "7\n");
    auto real = RunCli({"eval", "--file", WriteText(dir, "div.txt", "U1/U2"), "1", "3", "0", "0"});
    EXPECT_EQ(real.out, "0.33333333333333331\n");  // 17 significant digits, decimal point
    // "result" in a comment stops the expression wrapping, so this does not compile.
    auto comment = RunCli({"eval", "--file", WriteText(dir, "c.txt", "U1+U2 // result"), "1", "2", "0", "0"});
    EXPECT_EQ(comment.exitCode, 1);
    EXPECT_EQ(comment.err.rfind("Ошибка в выражении: (", 0), 0u) << comment.err;
}

// A procedure file is read whole only when it is a regular file of sane
// size: a device, a pipe, a folder or a huge file is refused at once instead
// of being read until memory runs out (or waiting for a writer).
TEST(CliEval, ProcedureFileThatIsNoSaneFileIsRefused) {
    testutil::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = WriteText(dir, "huge.txt", "U1+U2" + std::string(1 << 20, ' '));
    const struct {
        std::string path, reason;
    } cases[] = {
        {"/dev/zero", "не является обычным файлом"},
        {fifo, "не является обычным файлом"},
        {dir.path(), "не является обычным файлом"},
        {huge, "слишком велик"},
        {dir.file("none.txt"), "Нет такого файла или каталога"},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"eval", "--file", c.path, "1", "2", "3", "4"});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_NE(r.err.find("\"" + c.path + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.path;
    }
}

// A text longer than any procedure (in lines or in one line) is refused, not
// compiled or cut.
TEST(CliEval, ProcedureBeyondTheBoundsIsRefused) {
    testutil::TempDir dir;
    std::string lines;  // 999
    for (int i = 0; i < 999; ++i) lines += "{ строка }\n";
    const struct {
        std::string text, message;
        int exitCode;
    } cases[] = {
        {lines + "{ }\nU1+U2", "Процедура расчета температуры длиннее 1000 строк", 1},
        {"U1+U2 {" + std::string(493, ' ') + "}", "Строка 1 процедуры расчета температуры длиннее 500 символов", 1},
        {lines + "U1+U2", "", 0},  // at the bounds
        {"U1+U2 {" + std::string(492, ' ') + "}", "", 0},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"eval", "--file", WriteText(dir, "p.txt", c.text), "3", "4", "0", "0"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err, c.message.empty() ? "" : c.message + "\n");
        EXPECT_EQ(r.out, c.exitCode == 0 ? "7\n" : "");
    }
}

TEST(CliEval, RunFailuresAndUsage) {
    testutil::TempDir dir;
    auto getValue = RunCli({"eval", "--file", WriteText(dir, "g.txt", "getValue('x')"), "1", "2", "3", "4"});
    EXPECT_EQ(getValue.exitCode, 1);
    EXPECT_NE(getValue.err.find("Скрипт не загружен."), std::string::npos) << getValue.err;
    auto divZero = RunCli({"eval", "--file", WriteText(dir, "z.txt", "U1 div U2"), "1", "0", "0", "0"});
    EXPECT_EQ(divZero.exitCode, 1);
    EXPECT_EQ(divZero.err.rfind("Скрипт не выполнен. (", 0), 0u) << divZero.err;
    auto missing = RunCli({"eval", "--file", dir.file("none.txt"), "1", "2", "3", "4"});
    EXPECT_EQ(missing.exitCode, 1);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"eval", "1", "2", "3"}, {"eval", "32768", "0", "0", "0"},
          {"eval", "0", "-32769", "0", "0"}, {"eval", "1", "2", "3", "x"}, {"eval", "--bogus", "1", "2", "3", "4"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args[1];
    }
    EXPECT_EQ(RunCli({"eval", "-32768", "32767", "0", "0"}).exitCode, 0);
}
