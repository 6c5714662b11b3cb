// E-mail escalation settings (section "Почта" of the settings file): the
// server, the sender and recipients, where the credentials are, and how often
// one kind of event may mail.
//
// The password is never a setting: "Файл учетных данных" names a file of the
// operator's own (readable only by the account) whose first line is the user
// name and second line the password.
//
// Threads: read on the main thread; the mailer copies what it needs when it
// is made.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

class IniFile;

inline constexpr char kMailSection[] = "Почта";

enum class MailSecurity {
    None = 0,      // plain SMTP (a relay on the same machine or a test sink)
    StartTls = 1,  // SMTP, then STARTTLS, required
    Tls = 2,       // SMTPS: TLS from the first byte
};

struct MailSettings {
    bool Enabled = false;                          // "Отправлять"
    std::string Server;                            // "Сервер"
    int Port = 587;                                // "Порт"
    MailSecurity Security = MailSecurity::StartTls;  // "Шифрование": 0, 1 or 2
    std::string Sender;                            // "Отправитель"
    std::string Recipients;                        // "Получатели": separated by commas or semicolons
    std::string CredentialsFile;                   // "Файл учетных данных"; empty: no login
    int IntervalMinutes = 60;                      // "Интервал, мин": one mail per event kind at most
    int UnacknowledgedMinutes = 30;                // "Без подтверждения, мин": an alarm left that long mails

    // The recipients one by one, blanks trimmed, empty ones dropped.
    std::vector<std::string> RecipientList() const;
    // Enabled, with a server, a sender and at least one recipient.
    bool Usable() const;
};

// Missing, unreadable or out-of-range keys keep the defaults.
void ReadMailSettings(const IniFile& ini, MailSettings& mail);
void WriteMailSettings(IniFile& ini, const MailSettings& mail);

}  // namespace silotherm
