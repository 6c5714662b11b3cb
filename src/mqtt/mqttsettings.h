// The MQTT publication's settings: the section "MQTT" of the settings file.
// Nothing of it is edited in a dialog; a site writes the keys by hand and the
// window keeps them as it keeps every key it does not know. The password is
// never a key: it is read from the credentials file only when connecting.
//
// Threads: read on the thread that loads the settings; the publisher keeps a
// copy of its own.
#pragma once

#include <optional>
#include <string>

namespace silotherm {

class IniFile;
struct AppSettings;

inline constexpr char kMqttSection[] = "MQTT";

struct TMqttSettings {
    bool Enabled = false;            // "Включено"
    std::string Host = "localhost";  // "Брокер"
    int Port = 1883;                 // "Порт"; 8883 by default with TLS
    // "Файл учётных данных": the user name on its first line, the password on
    // its second; empty for an anonymous connection.
    std::string CredentialsFile;
    bool Tls = false;                // "TLS"
    std::string CaFile;              // "Сертификат CA"; empty: the system's certificates
    std::string Site;                // "Площадка"; empty: "Элеватор" of the site details
    int TimeoutSeconds = 10;         // "Тайм-аут", 1..300
};

// The section as the program uses it: relative paths taken in the program's
// folder, the site filled in (see SiteName).
TMqttSettings ReadMqttSettings(const IniFile& ini, const AppSettings& settings, const std::string& programDir);

// "Площадка", else "Элеватор" of the site details, else "elevator".
std::string SiteName(const std::string& configured, const std::string& elevator);

struct TMqttCredentials {
    std::string User;
    std::string Password;
};
// The credentials file's first two lines (line ends CR LF or LF). Throws
// silotherm::Exception with a message that names the file, never its content,
// when it cannot be read or has no user name.
TMqttCredentials ReadMqttCredentials(const std::string& path);

}  // namespace silotherm
