// The web view's settings, section "Веб" of the settings file: off unless
// switched on, on 127.0.0.1 unless an address is given.
#pragma once

#include <string>

namespace silotherm {
class IniFile;
}

namespace silotherm::web {

inline constexpr char kWebSection[] = "Веб";

struct WebSettings {
    bool Enabled = false;                // "Включен"
    std::string Address = "127.0.0.1";   // "Адрес"
    int Port = 8080;                     // "Порт"
    std::string CertFile;                // "Сертификат": TLS when both are given
    std::string KeyFile;                 // "Ключ сертификата"
    int SessionIdleMinutes = 30;         // "Сеанс минут": a session unused this long ends

    bool Tls() const { return !CertFile.empty() && !KeyFile.empty(); }
};

// Relative certificate paths are taken in the program folder `dir`.
WebSettings ReadWebSettings(const IniFile& ini, const std::string& dir);
void WriteWebSettings(IniFile& ini, const WebSettings& settings);

// "ADDR:PORT", "[v6]:PORT" or ":PORT" (the address kept) into settings;
// false when it does not read. Port 0 is any free port.
bool ParseListen(const std::string& text, WebSettings& settings);

}  // namespace silotherm::web
