/*
 * Reads and writes the "Веб" section of the settings file as a WebSettings, and parses a listen
 * text into one. Reading starts from the struct's defaults, bounds the port and session minutes,
 * and joins relative certificate paths to the program folder; writing stores every field as it
 * stands.
 */
#include "server/websettings.h"

#include <cstdlib>

#include "settings/inifile.h"

namespace silotherm::web {

namespace {

// An empty path stays empty, so Tls() stays false when no certificate is named; a path starting
// with '/' is kept; any other is joined, e.g. "cert.pem" with "/opt/app" gives
// "/opt/app/cert.pem".
std::string InFolder(const std::string& path, const std::string& dir) {
    if (path.empty() || path.front() == '/') return path;
    return dir + "/" + path;
}

}  // namespace

WebSettings ReadWebSettings(const IniFile& ini, const std::string& dir) {
    WebSettings s;
    s.Enabled = ini.ReadBool(kWebSection, "Включен", false);
    s.Address = ini.ReadString(kWebSection, "Адрес", s.Address);
    // A key present but empty falls back to loopback, so Address is never left empty.
    if (s.Address.empty()) s.Address = "127.0.0.1";
    s.Port = static_cast<int>(ini.ReadRange(kWebSection, "Порт", s.Port, 1, 65535));
    s.CertFile = InFolder(ini.ReadString(kWebSection, "Сертификат", ""), dir);
    s.KeyFile = InFolder(ini.ReadString(kWebSection, "Ключ сертификата", ""), dir);
    s.SessionIdleMinutes =
        static_cast<int>(ini.ReadRange(kWebSection, "Сеанс минут", s.SessionIdleMinutes, 1, 7 * 24 * 60));
    return s;
}

void WriteWebSettings(IniFile& ini, const WebSettings& s) {
    ini.WriteBool(kWebSection, "Включен", s.Enabled);
    ini.WriteString(kWebSection, "Адрес", s.Address);
    ini.WriteInteger(kWebSection, "Порт", s.Port);
    ini.WriteString(kWebSection, "Сертификат", s.CertFile);
    ini.WriteString(kWebSection, "Ключ сертификата", s.KeyFile);
    ini.WriteInteger(kWebSection, "Сеанс минут", s.SessionIdleMinutes);
}

bool ParseListen(const std::string& text, WebSettings& settings) {
    // The last colon splits, so "[::1]:8080" gives host "[::1]" and port "8080".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // At most five digits and no sign, so strtol cannot overflow and "-1" or "80a" is refused.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long p = std::strtol(port.c_str(), nullptr, 10);
    if (p > 65535) return false;  // 0: any free port (the program says which)
    // "[::1]" becomes "::1"; with ":8080" the host is empty and the current address stays.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!host.empty()) settings.Address = host;
    settings.Port = static_cast<int>(p);
    return true;
}

}  // namespace silotherm::web
