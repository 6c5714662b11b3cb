// The program's users: names, passwords, the administrator flag, the list
// kept in the settings file and the login decision.
//
// Section "Пользователи": "Count", then per user "Name%d" (the name, enciphered
// with the name key and escaped, namecipher.h) and "Psw%d": "1" (administrator)
// or "0" followed by a salted hash of the password (passwordhash.h), or by
// nothing for an empty password. A "Psw%d" in the older form (the code "1"/"0" +
// password, enciphered like a name) is read as such and stored as a hash at the
// next save; so are such values left above "Count" by a shrunk list, so that
// no password stays in the file in a reversible form.
//
// Owned and used by the main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace silotherm {

class IniFile;

inline constexpr char kUsersSection[] = "Пользователи";
inline constexpr char kFallbackUserName[] = "Admin";
inline constexpr char kLoginCancelledMessage[] = "Пароль отказались вводить";
inline constexpr char kWrongPasswordMessage[] = "Пароль не верен";

// A failed login; the message is one of the two above.
class ELoginFailed : public Exception {
public:
    explicit ELoginFailed(const std::string& message) : Exception(message) {}
};

// Tab, line feed and the other control characters have no place in a name:
// printed, they would forge lines or fields of the output.
inline constexpr char kUserNameControlMessage[] =
    "Имя пользователя не должно содержать управляющих символов (табуляция, перевод строки и т. п.)";
bool HasControlCharacters(std::string_view name);

// A name the settings file can keep: not empty, no control characters, and
// only characters of code page 1251 (others would come back as '?').
bool IsStorableUserName(std::string_view name);

// The name as printed: a control character as \xHH (C1 controls as \u00HH),
// so that a name read from an older file cannot break the output's lines.
std::string PrintableUserName(std::string_view name);

class TUser {
public:
    // A new or changed user; a non-empty password is hashed at once (a
    // fraction of a second).
    TUser(std::string name, bool administrator, std::string_view password);
    // A user built from a name and a code: "1" first makes an administrator,
    // the rest is the password (kept as it is until the next save hashes it).
    static TUser FromCode(std::string name, std::string_view code);
    // A user as stored: the "Psw%d" value in either form (raw file bytes).
    static TUser FromStored(std::string name, std::string_view storedPsw, std::string_view nameKey);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Administrator() const { return admin_; }
    void SetAdministrator(bool admin) { admin_ = admin; }

    bool PasswordEmpty() const { return hash_.empty() && plain_.empty(); }
    // Exact and case-sensitive.
    bool CheckPassword(std::string_view password) const;
    void SetPassword(std::string_view password);
    // Tells one stored password from another without giving either away (the
    // audit log notes that a password was set): a password set anew, even to
    // the same text, gives another digest, as its salt is new.
    size_t PasswordDigest() const { return std::hash<std::string>{}(hash_ + '\n' + plain_); }

    // The "Psw%d" value: "1"/"0" and the hash. A password still in the older
    // form is hashed first.
    std::string StoredCode();

private:
    TUser() = default;
    std::string name_;
    bool admin_ = false;
    std::string hash_;   // empty with an empty plain_: no password
    std::string plain_;  // a password read in the older form, until hashed
};

// The login dialog's answer: the chosen user and the typed password.
struct LoginAnswer {
    size_t user = 0;
    std::string password;
};

class TUserList {
public:
    // Empties the list and reads section "Пользователи": entries with an empty
    // name or a name already read are skipped (the first wins). When no user
    // is an administrator, "Admin" with an empty password is added and becomes
    // the current user; otherwise there is no current user.
    void Load(const IniFile& ini);
    // "Count" and the users in list order; surplus keys stay (passwords in
    // the older form among them are hashed).
    void Save(IniFile& ini);

    size_t Count() const { return users_.size(); }
    const TUser& At(size_t index) const { return users_.at(index); }
    TUser& At(size_t index) { return users_.at(index); }
    // Exact name; -1 when absent.
    int Find(std::string_view name) const;
    // The exact name, else the name as PrintableUserName prints it (so that
    // a printed name finds its user again); -1 when absent.
    int FindPrinted(std::string_view name) const;
    // Appended without checks (a duplicate name is dropped at the next load).
    void Add(TUser user);
    // When the current user is removed there is none until the next login.
    void Remove(size_t index);

    int CurrentIndex() const { return current_; }
    const TUser* Current() const;
    // A current user exists and is an administrator.
    bool IsAdministrator() const;
    size_t AdministratorCount() const;
    // The "Admin" that loading added because no administrator was stored; -1
    // when there is none.
    int FallbackIndex() const { return fallback_; }

    // The first login step: exactly one user, with an empty password, becomes
    // the current user without a dialog (true). False: the dialog is needed.
    bool LoginWithoutDialog();
    // The dialog's outcome: none (Cancel) fails with "Пароль отказались
    // вводить", a password that differs with "Пароль не верен"; otherwise the
    // chosen user becomes current. A failure leaves the current user as it was.
    void Login(const std::optional<LoginAnswer>& answer);

    const std::string& NameKey() const { return nameKey_; }

private:
    std::vector<TUser> users_;
    int current_ = -1;
    int fallback_ = -1;
    std::string nameKey_;
};

}  // namespace silotherm
