/*
 * Drives the user subcommand of silotherm-cli against a temporary folder, and inspects the
 * silotherm.INI and audit.log files it leaves there. User puts "user" in front of the arguments,
 * appends "--dir <folder>" and feeds the password as standard input. List runs "user list" and
 * returns its output. Exit code 0 means done, 1 means refused (wrong password, unknown or
 * duplicate user, last administrator), and 2 means bad usage. A new folder lists only the built-in
 * "Admin", marked as administrator by a tab and "admin".
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cli_runner.h"
#include "common/cp1251.h"
#include "testutil.h"

using clitest::RunCli;

namespace {

clitest::CliResult User(const testutil::TempDir& dir, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "user");
    args.push_back("--dir");
    args.push_back(dir.path());
    return RunCli(args, input);
}

// A failed list records a non-fatal expectation and still returns the output, so the calling
// comparison also reports what was printed.
std::string List(const testutil::TempDir& dir) {
    const auto r = User(dir, {"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(CliUser, AddCheckChangeAndRemove) {
    testutil::TempDir dir;
    EXPECT_EQ(List(dir), "Admin\tadmin\n");

    // The first administrator replaces the built-in "Admin" with its empty password.
    auto add = User(dir, {"add", "--admin", "Главный инженер"}, "Пароль 1\n");
    ASSERT_EQ(add.exitCode, 0) << add.err;
    // A successful add prints nothing on standard output.
    EXPECT_TRUE(add.out.empty());
    EXPECT_EQ(List(dir), "Главный инженер\tadmin\n");
    // The "\r\n" is dropped with the line end: the password is stored as "смена", which the check
    // below accepts without any newline.
    EXPECT_EQ(User(dir, {"add", "оператор"}, "смена\r\n").exitCode, 0);  // a line from Windows
    EXPECT_EQ(List(dir), "Главный инженер\tadmin\nоператор\n");

    struct Check {
        const char* name;
        const char* password;
        int exitCode;
    };
    // Passwords must match exactly once the line end is gone. A change of case, a trailing blank
    // or an empty input fails with 1, and so does an unknown user.
    const Check checks[] = {
        {"Главный инженер", "Пароль 1\n", 0}, {"Главный инженер", "пароль 1\n", 1},
        {"Главный инженер", "Пароль 1 \n", 1}, {"оператор", "смена", 0},
        {"оператор", "", 1},                    {"Никто", "смена\n", 1},
    };
    for (const Check& c : checks) {
        const auto r = User(dir, {"check", c.name}, c.password);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << " " << c.password;
        // check prints nothing either way; the verdict is the exit code alone, with an error text
        // on failure.
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_NE(User(dir, {"check", "оператор"}, "x\n").err.find("Пароль не верен"), std::string::npos);

    // The file holds the passwords in no readable form.
    const std::string file = testutil::ReadFile(dir.file("silotherm.INI"));
    // Each password is searched for both in UTF-8 and in code page 1251, the encoding the file's
    // text is written in.
    for (const char* secret : {"Пароль 1", "смена"}) {
        EXPECT_EQ(file.find(secret), std::string::npos);
        EXPECT_EQ(file.find(silotherm::Utf8ToCp1251(secret)), std::string::npos);
    }

    EXPECT_EQ(User(dir, {"passwd", "оператор"}, "новая\n").exitCode, 0);
    EXPECT_EQ(User(dir, {"check", "оператор"}, "смена\n").exitCode, 1);
    EXPECT_EQ(User(dir, {"check", "оператор"}, "новая\n").exitCode, 0);

    // The only administrator cannot be removed. Once "passwd --admin" has made "оператор" an
    // administrator too, the removal succeeds.
    const auto last = User(dir, {"remove", "Главный инженер"});
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_NE(last.err.find("последнего администратора"), std::string::npos) << last.err;
    EXPECT_EQ(User(dir, {"passwd", "--admin", "оператор"}, "новая\n").exitCode, 0);
    EXPECT_EQ(User(dir, {"remove", "Главный инженер"}).exitCode, 0);
    EXPECT_EQ(List(dir), "оператор\tadmin\n");
    EXPECT_EQ(User(dir, {"check", "оператор"}, "новая\n").exitCode, 0);

    EXPECT_EQ(User(dir, {"add", "оператор"}, "x\n").exitCode, 1);  // already there

    // Every change is in the audit log, without any password.
    std::vector<std::string> audit;
    // Each audit line has three tab-separated parts: a first field, a user field that starts with
    // "silotherm-cli ", and the change. Only the change is kept.
    for (const std::string& line : clitest::Lines(testutil::ReadFile(dir.file("audit.log")))) {
        const size_t user = line.find('\t'), what = line.find('\t', user + 1);
        EXPECT_EQ(line.substr(user + 1, 14), "silotherm-cli ");
        audit.push_back(line.substr(what + 1));
    }
    // Each change reads "path<TAB>old → new", and a password shows only as "задан", "изменён" or
    // "нет". The first administrator's add removes the built-in Admin first (two lines). The
    // refused check, remove and add calls leave no line. "passwd --admin" writes a role line and
    // then a password line.
    const std::vector<std::string> expected = {
        "Пользователи/Admin\tадминистратор → нет",
        "Пользователи/Admin/пароль\tзадан → нет",
        "Пользователи/Главный инженер\tнет → администратор",
        "Пользователи/Главный инженер/пароль\tнет → изменён",
        "Пользователи/оператор\tнет → пользователь",
        "Пользователи/оператор/пароль\tнет → изменён",
        "Пользователи/оператор/пароль\tзадан → изменён",
        "Пользователи/оператор\tпользователь → администратор",
        "Пользователи/оператор/пароль\tзадан → изменён",
        "Пользователи/Главный инженер\tадминистратор → нет",
        "Пользователи/Главный инженер/пароль\tзадан → нет",
    };
    EXPECT_EQ(audit, expected);
    // These refusals run after the audit comparison, so their absence from the log is not checked
    // here.
    EXPECT_EQ(User(dir, {"remove", "Никто"}).exitCode, 1);
    EXPECT_EQ(User(dir, {"passwd", "Никто"}, "x\n").exitCode, 1);
}

TEST(CliUser, AnOrdinaryUserKeepsTheBuiltInAdmin) {
    testutil::TempDir dir;
    // An ordinary user does not replace the built-in Admin. That account keeps its empty password,
    // which "\n" passes, and cannot be removed while it is the only administrator.
    EXPECT_EQ(User(dir, {"add", "оператор"}, "1\n").exitCode, 0);
    EXPECT_EQ(List(dir), "Admin\tadmin\nоператор\n");
    EXPECT_EQ(User(dir, {"check", "Admin"}, "\n").exitCode, 0);
    EXPECT_EQ(User(dir, {"remove", "Admin"}).exitCode, 1);  // the only administrator
}

TEST(CliUser, Usage) {
    testutil::TempDir dir;
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"rename", "x"},
        {"add"},
        {"add", "a", "b"},
        {"list", "x"},
        {"remove", "--admin", "x"},
        {"check", "--admin", "x"},
        {"add", ""},
        {"add", "日本"},  // code page 1251 cannot keep it
        {"add", "a\tb"},  // control characters would forge lines of the output
        {"add", "Admin\nЕщё"},
        {"add", "x\x01"},
        {"add", "--bogus", "x"},
    };
    for (const auto& args : bad) {
        // Every case gets a password on standard input, so none fails for want of one.
        const auto r = User(dir, args, "pw\n");
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "" : args[0]);
        // Two-word cases whose name holds a tab, a newline or byte 0x01 must name control
        // characters in the message. That applies to "a\tb", "Admin\nЕщё" and "x\x01".
        if (args.size() == 2 && args[1].find_first_of("\t\n\x01") != std::string::npos) {
            EXPECT_NE(r.err.find("управляющих символов"), std::string::npos) << r.err;
        }
    }
    // None of the refused calls changed the stored users.
    EXPECT_EQ(List(dir), "Admin\tadmin\n");
}

// Names an older file already holds with control characters are printed
// escaped, one user a line, and the printed name finds the user.
TEST(CliUser, NamesWithControlCharactersFromAnOlderFile) {
    testutil::TempDir dir;
    // Enciphered with the key "aaaaaaaaaa" (each byte + 0x61) and escaped.
    const auto stored = [](const std::string& utf8) {
        std::string out;
        char hex[5];
        for (unsigned char c : silotherm::Utf8ToCp1251(utf8)) {
            std::snprintf(hex, sizeof hex, "\\x%02X", (c + 0x61) & 0xFF);
            out += hex;
        }
        return out;
    };
    const std::string forged = "Оператор\nПодделка\tadmin";
    std::ofstream(dir.file("silotherm.INI"), std::ios::binary)
        << "[" << silotherm::Utf8ToCp1251("Пользователи") << "]\r\n" << silotherm::Utf8ToCp1251("Ключ")
        << "=aaaaaaaaaa\r\nCount=2\r\nName0=" << stored(forged) << "\r\nPsw0=" << stored("0")
        << "\r\nName1=" << stored("Главный") << "\r\nPsw1=" << stored("1") << "\r\n";
    // Newline and tab come out as \x0A and \x09. The forged name therefore stays on one line, and
    // its "admin" is not read as the role column.
    const std::string printed = "Оператор\\x0AПодделка\\x09admin";
    EXPECT_EQ(List(dir), printed + "\nГлавный\tadmin\n");

    const auto settings = RunCli({"settings", "--dir", dir.path()});
    EXPECT_EQ(settings.exitCode, 0) << settings.err;
    // settings prints the stored name escaped in the same way.
    EXPECT_NE(settings.out.find("\nПользователи/Name0=" + printed + "\n"), std::string::npos) << settings.out;

    // The escaped form, passed back as an argument, finds the stored user.
    EXPECT_EQ(User(dir, {"remove", printed}).exitCode, 0);
    EXPECT_EQ(List(dir), "Главный\tadmin\n");
}
