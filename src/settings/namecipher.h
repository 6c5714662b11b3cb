// The byte-wise cipher of user names in the settings file, and the escaped
// form that keeps any byte intact in a text line.
//
// Byte j of the code-page-1251 text is enciphered as (byte + key[j mod n]) mod
// 256 and deciphered by subtracting the same key byte. The result can hold line
// breaks, "=" and blanks, so the file keeps it escaped: letters and digits as
// they are, every other byte as "\xHH". Unescaping takes anything that is not
// such an escape as the byte itself, so values written raw (by older files)
// read too.
//
// This hides names from a casual look; it is no protection. Passwords are not
// enciphered but hashed (passwordhash.h).
#pragma once

#include <string>
#include <string_view>

namespace silotherm {

// Our key; a site can set another in the settings (section "Пользователи",
// key "Ключ"), before the first save: names written with one key do not read
// back with another.
inline constexpr char kDefaultNameCipherKey[] = "thermosilo";

// Ten lowercase Latin letters.
bool IsValidNameCipherKey(std::string_view key);

std::string EncipherBytes(std::string_view plain, std::string_view key);
std::string DecipherBytes(std::string_view enciphered, std::string_view key);

std::string EscapeBytes(std::string_view bytes);
std::string UnescapeBytes(std::string_view text);

}  // namespace silotherm
