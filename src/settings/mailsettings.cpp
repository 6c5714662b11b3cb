/*
 * Splits and checks e-mail settings, and moves them between MailSettings and the "Почта" section
 * of an IniFile. ReadMailSettings passes each field's current value as the default, so a field
 * keeps what the caller set when its key is missing or out of range. WriteMailSettings writes
 * every field back under the same keys.
 */
#include "settings/mailsettings.h"

#include "settings/inifile.h"

namespace silotherm {

namespace {

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

// Splits on both ',' and ';', trims each piece and drops empty ones: "a; ;b," gives "a" and "b".
// Looping while start <= size makes a trailing separator yield one last empty piece, which is
// dropped; an empty string yields none.
std::vector<std::string> MailSettings::RecipientList() const {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= Recipients.size()) {
        const size_t end = Recipients.find_first_of(",;", start);
        const std::string one =
            Trimmed(Recipients.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!one.empty()) out.push_back(one);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

bool MailSettings::Usable() const {
    // The recipient list is rebuilt from Recipients on each call.
    return Enabled && !Server.empty() && !Sender.empty() && !RecipientList().empty();
}

void ReadMailSettings(const IniFile& ini, MailSettings& m) {
    const char* s = kMailSection;
    m.Enabled = ini.ReadBool(s, "Отправлять", m.Enabled);
    m.Server = ini.ReadString(s, "Сервер", m.Server);
    // Ports outside 1..65535 keep the current value.
    m.Port = static_cast<int>(ini.ReadRange(s, "Порт", m.Port, 1, 65535));
    // The 0..2 range keeps the cast to MailSecurity on one of its three enumerators.
    m.Security = static_cast<MailSecurity>(ini.ReadRange(s, "Шифрование", static_cast<int>(m.Security), 0, 2));
    m.Sender = ini.ReadString(s, "Отправитель", m.Sender);
    m.Recipients = ini.ReadString(s, "Получатели", m.Recipients);
    m.CredentialsFile = ini.ReadString(s, "Файл учетных данных", m.CredentialsFile);
    m.IntervalMinutes = static_cast<int>(ini.ReadRange(s, "Интервал, мин", m.IntervalMinutes, 1, 100000));
    m.UnacknowledgedMinutes =
        static_cast<int>(ini.ReadRange(s, "Без подтверждения, мин", m.UnacknowledgedMinutes, 1, 100000));
}

void WriteMailSettings(IniFile& ini, const MailSettings& m) {
    const char* s = kMailSection;
    ini.WriteBool(s, "Отправлять", m.Enabled);
    ini.WriteString(s, "Сервер", m.Server);
    ini.WriteInteger(s, "Порт", m.Port);
    // The enumerator's number is stored, which ReadMailSettings accepts back within 0..2.
    ini.WriteInteger(s, "Шифрование", static_cast<int>(m.Security));
    ini.WriteString(s, "Отправитель", m.Sender);
    ini.WriteString(s, "Получатели", m.Recipients);
    ini.WriteString(s, "Файл учетных данных", m.CredentialsFile);
    ini.WriteInteger(s, "Интервал, мин", m.IntervalMinutes);
    ini.WriteInteger(s, "Без подтверждения, мин", m.UnacknowledgedMinutes);
}

}  // namespace silotherm
