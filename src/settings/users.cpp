/*
 * Keeps the user list in the settings section. Load decodes each numbered name with the name key
 * and turns its password value into a TUser, from either a stored hash or an older-form code
 * decoded to a plain password. Save writes each user with its password hashed and also rehashes
 * older-form values left above the count. A TUser holds either hash_ or plain_, and StoredCode
 * turns plain_ into a hash. The list keeps current and fallback indices, which Login sets and
 * Remove shifts.
 */
#include "users.h"

#include <algorithm>

#include "common/cp1251.h"
#include "inifile.h"
#include "namecipher.h"
#include "passwordhash.h"

namespace silotherm {

namespace {

constexpr char kCountKey[] = "Count";
constexpr char kNameKeyKey[] = "Ключ";

std::string NameKeyName(size_t i) { return "Name" + std::to_string(i); }
std::string PswKeyName(size_t i) { return "Psw" + std::to_string(i); }

// Our stored form: the flag, then nothing or a hash.
bool IsHashedForm(std::string_view raw) {
    // Example: "0" is an administrator-less user with no password; "1" followed by a valid hash is
    // an administrator; anything else goes to the older-form decoder.
    if (raw.empty() || (raw[0] != '0' && raw[0] != '1')) return false;
    return raw.size() == 1 || LooksLikePasswordHash(raw.substr(1));
}

std::string DecodeOlderCode(std::string_view raw, std::string_view key) {
    // Reverses what Save does to a name: unescape, decipher with the key, then code page 1251 back
    // to UTF-8.
    return Cp1251ToUtf8(DecipherBytes(UnescapeBytes(raw), key));
}

bool IsC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7F; }
// U+0080..U+009F in UTF-8.
bool IsC1At(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
           static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

bool HasControlCharacters(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (IsC0OrDelete(static_cast<unsigned char>(name[i])) || IsC1At(name, i)) return true;
    return false;
}

bool IsStorableUserName(std::string_view name) {
    // The round trip through code page 1251 must give back the same bytes; a character outside it
    // would change, so the name would not survive a save and a load.
    return !name.empty() && !HasControlCharacters(name) && Cp1251ToUtf8(Utf8ToCp1251(name)) == name;
}

std::string PrintableUserName(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsC0OrDelete(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (IsC1At(name, i)) {
            const auto code = static_cast<unsigned char>(name[++i]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TUser::TUser(std::string name, bool administrator, std::string_view password)
    : name_(std::move(name)), admin_(administrator) {
    SetPassword(password);
}

TUser TUser::FromCode(std::string name, std::string_view code) {
    TUser u;
    u.name_ = std::move(name);
    // Only a leading '1' makes an administrator, and an empty code gives a plain user with no
    // password.
    u.admin_ = !code.empty() && code[0] == '1';
    if (code.size() > 1) u.plain_ = std::string(code.substr(1));
    return u;
}

TUser TUser::FromStored(std::string name, std::string_view storedPsw, std::string_view nameKey) {
    if (!IsHashedForm(storedPsw)) return FromCode(std::move(name), DecodeOlderCode(storedPsw, nameKey));
    TUser u;
    u.name_ = std::move(name);
    u.admin_ = storedPsw[0] == '1';
    u.hash_ = std::string(storedPsw.substr(1));
    return u;
}

bool TUser::CheckPassword(std::string_view password) const {
    if (!hash_.empty()) return VerifyPassword(hash_, password);
    return plain_ == password;
}

void TUser::SetPassword(std::string_view password) {
    plain_.clear();
    // An empty password keeps no hash and no plain text, so PasswordEmpty is true and
    // CheckPassword accepts only an empty typed password.
    hash_ = password.empty() ? std::string() : HashPassword(password);
}

std::string TUser::StoredCode() {
    // A copy is passed because SetPassword clears plain_ before hashing; a view of plain_ would
    // then see empty text.
    if (!plain_.empty()) SetPassword(std::string(plain_));
    return (admin_ ? "1" : "0") + hash_;
}

void TUserList::Load(const IniFile& ini) {
    users_.clear();
    current_ = -1;
    fallback_ = -1;
    const std::string key = ini.ReadString(kUsersSection, kNameKeyKey, kDefaultNameCipherKey);
    // An invalid key stored in the file is ignored in favour of the default, both for reading here
    // and for the next save.
    nameKey_ = IsValidNameCipherKey(key) ? key : kDefaultNameCipherKey;

    // Only indices that have a name can give a user: a huge "Count" in a
    // damaged file costs nothing.
    const int64_t count = ini.ReadInteger(kUsersSection, kCountKey, 0);
    // end is one past the highest present "Name" index below Count. Example: keys Name0 and Name2
    // with Count 1000000 give end 3; Name5 with Count 3 is not read.
    size_t end = 0;
    for (const auto& [k, v] : ini.Entries(kUsersSection))
        if (auto i = NumberedKeyIndex(k, "Name"); i && static_cast<int64_t>(*i) < count) end = std::max(end, *i + 1);

    for (size_t i = 0; i < end; ++i) {
        const auto raw = ini.GetRaw(kUsersSection, NameKeyName(i));
        // Gaps in the numbering are skipped, not taken as the end of the list.
        if (!raw || raw->empty()) continue;
        std::string name = DecodeOlderCode(*raw, nameKey_);
        if (Find(name) >= 0) continue;
        const std::string psw = ini.GetRaw(kUsersSection, PswKeyName(i)).value_or("");
        users_.push_back(TUser::FromStored(std::move(name), psw, nameKey_));
    }
    if (AdministratorCount() == 0) {
        users_.push_back(TUser::FromCode(kFallbackUserName, "1"));
        // The added "Admin" is both current and fallback, so the program stays usable without a
        // login dialog.
        fallback_ = current_ = static_cast<int>(users_.size()) - 1;
    }
}

void TUserList::Save(IniFile& ini) {
    ini.WriteInteger(kUsersSection, kCountKey, static_cast<int64_t>(users_.size()));
    for (size_t i = 0; i < users_.size(); ++i) {
        ini.SetRaw(kUsersSection, NameKeyName(i), EscapeBytes(EncipherBytes(Utf8ToCp1251(users_[i].Name()), nameKey_)));
        // StoredCode also hashes a plain password in memory, which is why Save is not const.
        ini.SetRaw(kUsersSection, PswKeyName(i), users_[i].StoredCode());
    }
    // Example: a list shrunk from 5 to 3 users leaves Psw3 and Psw4; those still in the older form
    // are decoded and rewritten as hashes, keeping their administrator flag.
    for (const auto& entry : ini.Entries(kUsersSection)) {
        const std::string& k = entry.first;
        const auto i = NumberedKeyIndex(k, "Psw");
        if (!i || *i < users_.size()) continue;
        const std::string raw = ini.GetRaw(kUsersSection, k).value_or("");
        if (raw.empty() || IsHashedForm(raw)) continue;
        TUser old = TUser::FromCode("", DecodeOlderCode(raw, nameKey_));
        ini.SetRaw(kUsersSection, k, old.StoredCode());
    }
    // The key is written only when it differs from the default or was already stored, so a file
    // using the default does not gain the entry.
    if (nameKey_ != kDefaultNameCipherKey || ini.HasKey(kUsersSection, kNameKeyKey))
        ini.WriteString(kUsersSection, kNameKeyKey, nameKey_);
    fallback_ = -1;  // it is a stored user now
}

int TUserList::Find(std::string_view name) const {
    for (size_t i = 0; i < users_.size(); ++i)
        if (users_[i].Name() == name) return static_cast<int>(i);
    return -1;
}

int TUserList::FindPrinted(std::string_view name) const {
    const int exact = Find(name);
    if (exact >= 0) return exact;
    // Only names with control characters print differently from themselves; all others were
    // already tried by Find.
    for (size_t i = 0; i < users_.size(); ++i)
        if (HasControlCharacters(users_[i].Name()) && PrintableUserName(users_[i].Name()) == name)
            return static_cast<int>(i);
    return -1;
}

void TUserList::Add(TUser user) { users_.push_back(std::move(user)); }

void TUserList::Remove(size_t index) {
    if (index >= users_.size()) return;
    users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(index));
    const int i = static_cast<int>(index);
    // Example: with current_ 4, removing index 2 makes it 3; removing index 4 leaves no current
    // user.
    for (int* p : {&current_, &fallback_}) {
        if (*p == i) *p = -1;
        else if (*p > i) --*p;
    }
}

const TUser* TUserList::Current() const {
    return current_ >= 0 && static_cast<size_t>(current_) < users_.size() ? &users_[static_cast<size_t>(current_)]
                                                                           : nullptr;
}

bool TUserList::IsAdministrator() const {
    const TUser* u = Current();
    return u && u->Administrator();
}

size_t TUserList::AdministratorCount() const {
    return static_cast<size_t>(std::count_if(users_.begin(), users_.end(), [](const TUser& u) { return u.Administrator(); }));
}

bool TUserList::LoginWithoutDialog() {
    if (users_.size() != 1 || !users_[0].PasswordEmpty()) return false;
    current_ = 0;
    return true;
}

void TUserList::Login(const std::optional<LoginAnswer>& answer) {
    if (!answer) throw ELoginFailed(kLoginCancelledMessage);
    // The index is checked before use, and both failures throw before current_ changes.
    if (answer->user >= users_.size() || !users_[answer->user].CheckPassword(answer->password))
        throw ELoginFailed(kWrongPasswordMessage);
    current_ = static_cast<int>(answer->user);
}

}  // namespace silotherm
