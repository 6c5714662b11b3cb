/*
 * Reads the MQTT section of the program's ini file into TMqttSettings, and reads the two-line
 * credentials file that the delivery uses. Stored file paths are resolved against the program's
 * folder. The site name falls back to the elevator's name.
 */
#include "mqtt/mqttsettings.h"

#include "common/errors.h"
#include "common/fileio.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"

namespace silotherm {

namespace {

// A credentials file is two short lines; anything larger is not one.
constexpr uint64_t kMaxCredentialsBytes = 4096;

// An empty setting stays empty, so "no file" is never turned into a path under the program's
// folder.
std::string ResolvedPath(const std::string& stored, const std::string& programDir) {
    return stored.empty() ? stored : ResolveStoredPath(stored, programDir);
}

}  // namespace

std::string SiteName(const std::string& configured, const std::string& elevator) {
    if (!configured.empty()) return configured;
    if (!elevator.empty()) return elevator;
    // When both names are empty, the site is the fixed name "elevator".
    return "elevator";
}

TMqttSettings ReadMqttSettings(const IniFile& ini, const AppSettings& settings, const std::string& programDir) {
    const std::string_view s = kMqttSection;
    TMqttSettings m;
    m.Enabled = ini.ReadBool(s, "Включено", m.Enabled);
    m.Host = ini.ReadString(s, "Брокер", m.Host);
    // An empty broker entry means the local machine.
    if (m.Host.empty()) m.Host = "localhost";
    m.Tls = ini.ReadBool(s, "TLS", m.Tls);
    // TLS is read first because it picks the default port: 8883 with TLS and 1883 without.
    // ReadRange gets the bounds 1..65535.
    m.Port = static_cast<int>(ini.ReadRange(s, "Порт", m.Tls ? 8883 : 1883, 1, 65535));
    m.CredentialsFile = ResolvedPath(ini.ReadString(s, "Файл учётных данных", ""), programDir);
    m.CaFile = ResolvedPath(ini.ReadString(s, "Сертификат CA", ""), programDir);
    m.Site = SiteName(ini.ReadString(s, "Площадка", ""), settings.Site.Elevator);
    m.TimeoutSeconds = static_cast<int>(ini.ReadRange(s, "Тайм-аут", m.TimeoutSeconds, 1, 300));
    return m;
}

TMqttCredentials ReadMqttCredentials(const std::string& path) {
    std::string text;
    try {
        // Any failure of the limited read is rethrown with a message that names the MQTT
        // credentials file.
        text = ReadFileLimited(path, kMaxCredentialsBytes);
    } catch (const std::exception& e) {
        throw Exception(std::string("Файл учётных данных MQTT не прочитан: ") + e.what());
    }
    TMqttCredentials c;
    size_t pos = 0;
    // Each call returns the text up to the next LF, drops one CR before it and moves pos past it.
    // At the end it returns an empty string. "user\r\npass" gives "user" then "pass", and a file
    // holding only "user" gives an empty password.
    const auto nextLine = [&]() {
        const size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    c.User = nextLine();
    c.Password = nextLine();
    // Only a missing user name is an error; an empty password is passed on.
    if (c.User.empty()) throw Exception("В файле учётных данных MQTT нет имени пользователя: " + path);
    return c;
}

}  // namespace silotherm
