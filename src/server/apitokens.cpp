/*
 * Keeps the machine API tokens as name and hash pairs: Add draws 32 random bytes, returns them
 * once as 64 hex characters and stores only their BLAKE2b hash, and Match hashes a presented token
 * and looks for an equal stored hash. Load and Save carry the list through one tab-separated line
 * per token.
 */
#include "server/apitokens.h"

#include <sodium.h>
#include <sys/stat.h>

#include <sstream>

#include "common/errors.h"
#include "common/fileio.h"

namespace silotherm::web {

namespace {

// sodium_bin2hex writes a closing NUL, hence the extra byte that pop_back drops: 32 bytes give a
// 65-byte buffer and a 64-character string.
std::string Hex(const unsigned char* data, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, n);
    out.pop_back();
    return out;
}

std::string FilePath(const std::string& dir) { return dir + "/" + kTokenFileName; }

}  // namespace

bool IsTokenName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string TokenHash(std::string_view token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return Hex(out, sizeof out);
}

TokenList TokenList::Load(const std::string& dir) {
    TokenList list;
    const std::string path = FilePath(dir);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return list;
    std::istringstream in(ReadFileLimited(path, 1 << 20));
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        ApiToken t{line.substr(0, tab), line.substr(tab + 1)};
        // Lines without a tab, with a bad name, or with a hash that is not 64 hex characters are
        // skipped without a message.
        if (!IsTokenName(t.name) || t.hash.size() != crypto_generichash_BYTES * 2) continue;
        list.tokens_.push_back(std::move(t));
    }
    return list;
}

void TokenList::Save(const std::string& dir) const {
    std::string text;
    for (const ApiToken& t : tokens_) text += t.name + "\t" + t.hash + "\n";
    const std::string path = FilePath(dir);
    WriteFileAtomic(path, text);
    ::chmod(path.c_str(), 0600);
}

std::string TokenList::Add(const std::string& name) {
    if (!IsTokenName(name))
        throw Exception("Имя токена: латинские буквы, цифры, '-', '_' и '.', не длиннее 64 знаков");
    for (const ApiToken& t : tokens_)
        if (t.name == name) throw Exception("Токен " + name + " уже есть");
    if (sodium_init() < 0) throw Exception("libsodium не работает");
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    const std::string token = Hex(raw, sizeof raw);
    // Only the hash is kept, so the returned token cannot be shown again later.
    tokens_.push_back({name, TokenHash(token)});
    return token;
}

bool TokenList::Remove(const std::string& name) {
    // Add keeps names unique, so the first match is the token; returning straight after erase
    // never touches the invalidated iterator.
    for (auto it = tokens_.begin(); it != tokens_.end(); ++it)
        if (it->name == name) {
            tokens_.erase(it);
            return true;
        }
    return false;
}

std::string TokenList::Match(std::string_view token) const {
    if (token.size() != 64) return {};
    const std::string hash = TokenHash(token);
    for (const ApiToken& t : tokens_)
        if (sodium_memcmp(t.hash.data(), hash.data(), hash.size()) == 0) return t.name;
    return {};
}

}  // namespace silotherm::web
