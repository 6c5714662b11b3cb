#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "common/cp1251.h"
#include "settings/inifile.h"
#include "settings/namecipher.h"
#include "settings/users.h"

using namespace silotherm;

namespace {

std::string LoginError(TUserList& users, const std::optional<LoginAnswer>& answer) {
    try {
        users.Login(answer);
    } catch (const ELoginFailed& e) {
        return e.what();
    }
    return "";
}

std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// An entry as an older file holds it: name and code enciphered and written
// raw (the fixture avoids bytes that would break its line), file bytes.
std::string OlderEntry(size_t i, const std::string& name, const std::string& code,
                       const std::string& key = kDefaultNameCipherKey) {
    const std::string n = EncipherBytes(Cp(name), key);
    const std::string c = EncipherBytes(Cp(code), key);
    for (const std::string& v : {n, c}) {
        EXPECT_EQ(v.find_first_of("\r\n="), std::string::npos);
        EXPECT_TRUE(v.empty() || (v.front() != ' ' && v.back() != ' '));
    }
    return "Name" + std::to_string(i) + "=" + n + "\r\n" + "Psw" + std::to_string(i) + "=" + c + "\r\n";
}

TUserList Reloaded(TUserList& users, IniFile& ini) {
    users.Save(ini);
    TUserList back;
    back.Load(IniFile::Parse(ini.Serialize()));
    return back;
}

}  // namespace

TEST(Users, LoginDecision) {
    TUserList users;
    users.Load(IniFile());
    ASSERT_EQ(users.Count(), 1u);
    EXPECT_EQ(users.CurrentIndex(), 0);  // "Admin" is current at once
    EXPECT_TRUE(users.LoginWithoutDialog());

    users.At(0).SetPassword("Secret");
    EXPECT_FALSE(users.LoginWithoutDialog());  // one user, but with a password
    users.Add(TUser("Оператор", false, ""));
    EXPECT_FALSE(users.LoginWithoutDialog());  // two users: the dialog, even with an empty password

    EXPECT_EQ(LoginError(users, LoginAnswer{1, ""}), "");
    EXPECT_EQ(users.CurrentIndex(), 1);
    EXPECT_FALSE(users.IsAdministrator());

    struct Case {
        std::optional<LoginAnswer> answer;
        const char* error;
    };
    const Case cases[] = {
        {std::nullopt, "Пароль отказались вводить"},
        {LoginAnswer{0, "secret"}, "Пароль не верен"},  // letter case matters
        {LoginAnswer{0, "Secret "}, "Пароль не верен"},
        {LoginAnswer{0, ""}, "Пароль не верен"},
        {LoginAnswer{1, "x"}, "Пароль не верен"},
        {LoginAnswer{7, "Secret"}, "Пароль не верен"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginError(users, c.answer), c.error);
        EXPECT_EQ(users.CurrentIndex(), 1);  // a failure leaves the current user
    }
    EXPECT_EQ(LoginError(users, LoginAnswer{0, "Secret"}), "");
    EXPECT_TRUE(users.IsAdministrator());

    users.Remove(0);
    EXPECT_EQ(users.Current(), nullptr);  // the current user was removed: a new login is due
    EXPECT_FALSE(users.IsAdministrator());
}

TEST(Users, LoadingSkipsEmptyAndRepeatedNamesAndAddsAdminWithoutAnAdministrator) {
    const std::string section = Cp("[Пользователи]\r\nCount=5\r\n") + OlderEntry(0, "Иван", "0пароль") +
                                "Name1=\r\nPsw1=1x\r\n" + OlderEntry(2, "Иван", "1другой") + OlderEntry(3, "Пётр", "0") +
                                OlderEntry(7, "Сверх", "1счёт");
    TUserList users;
    users.Load(IniFile::Parse(section));
    ASSERT_EQ(users.Count(), 3u);
    EXPECT_EQ(users.At(0).Name(), "Иван");
    EXPECT_TRUE(users.At(0).CheckPassword("пароль"));  // the first "Иван" wins
    EXPECT_EQ(users.At(1).Name(), "Пётр");
    EXPECT_TRUE(users.At(1).PasswordEmpty());
    EXPECT_EQ(users.At(2).Name(), "Admin");  // nobody stored is an administrator
    EXPECT_EQ(users.FallbackIndex(), 2);
    EXPECT_EQ(users.CurrentIndex(), 2);

    // With an administrator stored, nobody is added and nobody is current.
    TUserList withAdmin;
    withAdmin.Load(IniFile::Parse(Cp("[Пользователи]\r\nCount=1\r\n") + OlderEntry(0, "Босс", "1")));
    EXPECT_EQ(withAdmin.Count(), 1u);
    EXPECT_EQ(withAdmin.CurrentIndex(), -1);
    EXPECT_TRUE(withAdmin.LoginWithoutDialog());  // one user, empty password

    // A damaged count costs nothing and a name without a password is an ordinary user.
    TUserList damaged;
    damaged.Load(IniFile::Parse(Cp("[Пользователи]\r\nCount=2000000000\r\nName3=") +
                                EscapeBytes(EncipherBytes("x", kDefaultNameCipherKey)) + "\r\n"));
    ASSERT_EQ(damaged.Count(), 2u);
    EXPECT_FALSE(damaged.At(0).Administrator());
    EXPECT_TRUE(damaged.At(0).PasswordEmpty());
}

TEST(Users, NamesOfAnyCharactersSurviveTheFile) {
    TUserList users;
    users.Load(IniFile());
    const std::string names[] = {"Мария Ивановна", "  пробелы по краям  ", "a=b;c", "[Секция]", "Ёлка ё",
                                 "tab\there"};
    for (const auto& n : names) users.Add(TUser(n, false, ""));
    IniFile ini;
    TUserList back = Reloaded(users, ini);
    ASSERT_EQ(back.Count(), users.Count());
    for (size_t i = 0; i < users.Count(); ++i) EXPECT_EQ(back.At(i).Name(), users.At(i).Name());
    // Stored enciphered and escaped: no name readable in the file, every line whole.
    const std::string file = Cp1251ToUtf8(ini.Serialize());
    EXPECT_EQ(file.find("Мария"), std::string::npos);
    EXPECT_EQ(file.find("Admin"), std::string::npos);
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Entries(kUsersSection).size(), 1 + 2 * users.Count());
}

// A name with a control character is refused for storing and printed
// escaped; a name so printed finds its user (one an older file brought in).
TEST(Users, ControlCharactersInNames) {
    struct Case {
        std::string name;
        bool control;
        std::string printed;
    };
    const Case cases[] = {
        {"Мария Ивановна", false, "Мария Ивановна"},
        {"dom\\user", false, "dom\\user"},
        {"tab\there", true, "tab\\x09here"},
        {"Admin\n\tadmin", true, "Admin\\x0A\\x09admin"},
        {"a\x01" "b\x7F\r\x1B", true, "a\\x01b\\x7F\\x0D\\x1B"},
        {"c1\xC2\x85", true, "c1\\u0085"},  // NEL, a line end to some readers
    };
    TUserList users;
    users.Load(IniFile());
    for (const Case& c : cases) {
        EXPECT_EQ(HasControlCharacters(c.name), c.control) << c.printed;
        EXPECT_EQ(IsStorableUserName(c.name), !c.control) << c.printed;
        EXPECT_EQ(PrintableUserName(c.name), c.printed);
        EXPECT_EQ(PrintableUserName(c.name).find_first_of("\t\n\r"), std::string::npos);
        users.Add(TUser(c.name, false, ""));
    }
    for (const Case& c : cases) {
        const int i = users.FindPrinted(c.printed);
        ASSERT_GE(i, 0) << c.printed;
        EXPECT_EQ(users.At(static_cast<size_t>(i)).Name(), c.name);
    }
    EXPECT_EQ(users.FindPrinted("Мария"), -1);
}

TEST(Users, EscapingKeepsEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string escaped = EscapeBytes(all);
    for (char c : escaped)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '\\') << int(c);
    EXPECT_EQ(UnescapeBytes(escaped), all);
    EXPECT_EQ(UnescapeBytes("raw \\xZZ \\x4"), "raw \\xZZ \\x4");  // not escapes: taken as they stand
    EXPECT_EQ(DecipherBytes(EncipherBytes(all, "thermosilo"), "thermosilo"), all);
}

TEST(Users, NoPasswordStaysReversibleAfterASave) {
    // An older file: two users with enciphered codes, and a surplus entry
    // above the count left by a shrunk list.
    const std::string older = Cp("[Пользователи]\r\nCount=2\r\n") + OlderEntry(0, "Главный", "1Пароль-1") +
                              OlderEntry(1, "Смена", "0смена") + OlderEntry(3, "Ушёл", "1забытый");
    IniFile ini = IniFile::Parse(older);
    TUserList users;
    users.Load(ini);
    ASSERT_EQ(users.Count(), 2u);
    EXPECT_TRUE(users.At(0).Administrator());
    EXPECT_TRUE(users.At(0).CheckPassword("Пароль-1"));
    EXPECT_FALSE(users.At(0).CheckPassword("пароль-1"));
    users.Add(TUser("Новый", false, "новый пароль"));

    TUserList back = Reloaded(users, ini);
    const std::string saved = ini.Serialize();
    const std::string key = kDefaultNameCipherKey;
    for (const std::string& secret : {std::string("Пароль-1"), std::string("смена"), std::string("забытый"),
                                      std::string("новый пароль")}) {
        const std::string cp = Utf8ToCp1251(secret);
        EXPECT_EQ(saved.find(cp), std::string::npos) << secret;
        EXPECT_EQ(saved.find(secret), std::string::npos) << secret;
        // Enciphered at any position of the key, raw or escaped.
        for (size_t shift = 0; shift < key.size(); ++shift) {
            const std::string enc = EncipherBytes(cp, key.substr(shift) + key.substr(0, shift));
            EXPECT_EQ(saved.find(enc), std::string::npos) << secret;
            EXPECT_EQ(saved.find(EscapeBytes(enc)), std::string::npos) << secret;
        }
    }
    for (const char* psw : {"Psw0", "Psw1", "Psw2", "Psw3"})
        EXPECT_EQ(IniFile::Parse(saved).GetRaw(kUsersSection, psw)->find("$argon2id$"), 1u) << psw;
    EXPECT_EQ(IniFile::Parse(saved).GetRaw(kUsersSection, "Psw2")->substr(0, 1), "0");  // "Новый"
    EXPECT_EQ(IniFile::Parse(saved).GetRaw(kUsersSection, "Psw3")->substr(0, 1), "1");  // the surplus "Ушёл"
    EXPECT_TRUE(IniFile::Parse(saved).HasKey(kUsersSection, "Name3"));

    ASSERT_EQ(back.Count(), 3u);
    EXPECT_TRUE(back.At(0).CheckPassword("Пароль-1"));
    EXPECT_TRUE(back.At(1).CheckPassword("смена"));
    EXPECT_TRUE(back.At(2).CheckPassword("новый пароль"));
    EXPECT_FALSE(back.At(2).Administrator());
}

TEST(Users, ShrunkListLeavesItsKeysAndTheNameKeyIsASetting) {
    TUserList users;
    users.Load(IniFile());
    users.Add(TUser("Первый", true, ""));
    users.Add(TUser("Второй", false, ""));
    IniFile ini;
    users.Save(ini);
    users.Remove(2);
    users.Remove(0);
    TUserList back = Reloaded(users, ini);
    EXPECT_TRUE(ini.HasKey(kUsersSection, "Name2"));
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(back.At(0).Name(), "Первый");

    // A site's own key: names written with it read back; a key that is not
    // ten Latin letters is ignored.
    const std::string own =
        Cp("[Пользователи]\r\nКлюч=abcdefghij\r\nCount=1\r\n") + OlderEntry(0, "Свой", "1", "abcdefghij");
    TUserList site;
    IniFile siteIni = IniFile::Parse(own);
    site.Load(siteIni);
    EXPECT_EQ(site.At(0).Name(), "Свой");
    EXPECT_EQ(Reloaded(site, siteIni).At(0).Name(), "Свой");
    TUserList bad;
    bad.Load(IniFile::Parse(Utf8ToCp1251("[Пользователи]\r\nКлюч=КЛЮЧ\r\n")));
    EXPECT_EQ(bad.NameKey(), kDefaultNameCipherKey);
}
