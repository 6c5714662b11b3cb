#include "archive/connection.h"

#include <cctype>
#include <filesystem>

#include "archive/archiveerror.h"

namespace silotherm {

namespace {

const char* const kWhatToWrite =
    "укажите sqlite:ПУТЬ_К_ФАЙЛУ или postgresql://пользователь@сервер:порт/база";

// Only `text` is lowered, so `prefix` must be given in lower case. The comparison is by single
// bytes, so only ASCII letters fold.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (StartsWithNoCase(text.substr(at, part.size()), part)) return true;
    return false;
}

// Workstations keep "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=...".
bool LooksLikeOleDb(const std::string& text) {
    // Reached only after the sqlite and PostgreSQL prefixes have failed. A key found anywhere in
    // any case counts, for example "...;Data Source=x".
    return ContainsNoCase(text, "provider=") || ContainsNoCase(text, "data source=") ||
           ContainsNoCase(text, "initial catalog=") || ContainsNoCase(text, "dsn=");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Each %XX becomes one byte, so "my%20db" gives "my db". `whole` serves only the error message.
std::string PercentDecode(const std::string& text, const std::string& whole) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow '%' inside the text, so "ab%4" and "ab%zz" are refused.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0)
            throw EArchiveError("Неверная строка подключения \"" + whole + "\": знак % без двух шестнадцатеричных цифр; " + kWhatToWrite);
        const int hi = HexDigit(text[i + 1]);
        out += static_cast<char>(hi * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    return out;
}

TConnectionSpec ParsePostgres(const std::string& text, size_t schemeEnd) {
    auto bad = [&](const std::string& why) {
        return EArchiveError("Неверная строка подключения \"" + text + "\": " + why + "; " + kWhatToWrite);
    };
    TConnectionSpec spec;
    spec.Kind = TDbKind::PostgreSQL;
    std::string rest = text.substr(schemeEnd);
    std::string query;
    // The query is split off first, so a '/' or '@' inside an option value cannot move the
    // database or user split.
    if (const size_t q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    std::string authority = rest;
    // The database is everything after the first slash. Without one, DbName stays empty and is
    // refused below.
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        authority = rest.substr(0, slash);
        spec.DbName = PercentDecode(rest.substr(slash + 1), text);
    }
    // The last '@' is taken, so an unencoded '@' stays in the user part: "a@b@host" gives user
    // "a@b".
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        // Any colon in the user part is read as user:password and refused before anything is
        // decoded.
        if (userInfo.find(':') != std::string::npos)
            throw EArchiveError("Пароль в строке подключения не хранится: уберите его из \"" + text +
                                "\" и задайте в файле паролей PostgreSQL (~/.pgpass) или в PGPASSWORD");
        spec.User = PercentDecode(userInfo, text);
        authority = authority.substr(at + 1);
    }
    std::string port;
    // For a bracketed IPv6 address, the host is taken from inside the brackets without percent
    // decoding, and a port is accepted only as "]:port".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) throw bad("не закрыта скобка адреса IPv6");
        spec.Host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw bad("после адреса IPv6 ожидается :порт");
            port = after.substr(1);
        }
    } else {
        // Otherwise the first colon splits host from port: "db:6543" gives host "db" and port
        // "6543".
        if (const size_t colon = authority.find(':'); colon != std::string::npos) {
            port = authority.substr(colon + 1);
            authority.resize(colon);
        }
        spec.Host = PercentDecode(authority, text);
    }
    if (spec.Host.empty()) throw bad("не указан сервер");
    if (!port.empty()) {
        // At most five digits are allowed, so stoi cannot overflow. The range check then refuses
        // values such as "0" or "70000".
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) throw bad("неверный порт");
        spec.Port = std::stoi(port);
        if (spec.Port < 1 || spec.Port > 65535) throw bad("неверный порт");
    }
    if (spec.DbName.empty()) throw bad("не указана база данных");
    size_t from = 0;
    // Splits the query at '&', skipping empty pairs as in "a=1&&b=2". A pair without '=' or with
    // an empty key is refused; an empty value is kept.
    while (from < query.size()) {
        size_t amp = query.find('&', from);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(from, amp - from);
        from = amp + 1;
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) throw bad("параметр без значения: " + pair);
        const std::string key = PercentDecode(pair.substr(0, eq), text);
        const std::string value = PercentDecode(pair.substr(eq + 1), text);
        if (key == "password")
            throw EArchiveError("Пароль в строке подключения не хранится: уберите его из \"" + text +
                                "\" и задайте в файле паролей PostgreSQL (~/.pgpass) или в PGPASSWORD");
        // Only letters, digits and '_' are allowed, since TArchiveDb pastes the key unquoted into
        // the driver options and quotes only the value.
        for (char c : key)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') throw bad("неверный параметр " + key);
        spec.Options.push_back(key + "=" + value);
    }
    return spec;
}

}  // namespace

std::string TConnectionSpec::Describe() const {
    if (Kind == TDbKind::SQLite) return "sqlite:" + Path;
    std::string text = "postgresql://";
    if (!User.empty()) text += User + "@";
    // A host containing ':' is an IPv6 literal and gets its brackets back, as in "[::1]:5432".
    text += Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    if (Port != 0) text += ":" + std::to_string(Port);
    return text + "/" + DbName;
}

TConnectionSpec ParseConnection(const std::string& text, const std::string& programDir) {
    if (StartsWithNoCase(text, "sqlite:")) {
        // 7 is the length of "sqlite:". The rest is kept as written, letter case included.
        std::string path = text.substr(7);
        if (path.empty()) throw EArchiveError("В строке подключения \"sqlite:\" не указан файл базы данных");
        std::filesystem::path p(path);
        // A relative path is joined to programDir. lexically_normal removes "." and ".." without
        // touching the file system, so the file need not exist yet.
        if (p.is_relative()) p = std::filesystem::path(programDir) / p;
        TConnectionSpec spec;
        spec.Kind = TDbKind::SQLite;
        spec.Path = p.lexically_normal().string();
        return spec;
    }
    // 13 and 11 are the lengths of the two scheme prefixes; parsing starts just after them.
    if (StartsWithNoCase(text, "postgresql://")) return ParsePostgres(text, 13);
    if (StartsWithNoCase(text, "postgres://")) return ParsePostgres(text, 11);
    if (LooksLikeOleDb(text))
        throw EArchiveError("Строка подключения ADO (OLE DB) рабочей станции Windows здесь не действует: " +
                            std::string(kWhatToWrite));
    if (text.empty()) throw EArchiveError(std::string("Не задана строка подключения к базе данных: ") + kWhatToWrite);
    throw EArchiveError("Неизвестная строка подключения \"" + text + "\": " + kWhatToWrite);
}

std::string DefaultConnection(const std::string& dataFilePath) {
    std::filesystem::path p(dataFilePath);
    // For example, /data/baza.dxml gives sqlite:/data/baza.sqlite. A name without an extension
    // simply gains ".sqlite".
    p.replace_extension(".sqlite");
    return "sqlite:" + p.string();
}

std::string EffectiveConnection(const std::string& setting, const std::string& dataFilePath) {
    return setting.empty() ? DefaultConnection(dataFilePath) : setting;
}

}  // namespace silotherm
