// How a composed mail leaves: the SMTP transport over libcurl, or a test's
// own. The mailer's thread is the only caller.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "mail/mailtext.h"
#include "settings/mailsettings.h"

namespace silotherm {

class IMailTransport {
public:
    virtual ~IMailTransport() = default;
    // Sends the rendered message to its recipients; an empty string when the
    // server took it, else why not (never a password). Gives up soon after
    // `cancel` becomes true (the program closes).
    virtual std::string Send(const TOutgoingMail& mail, const std::string& message,
                             const std::atomic<bool>& cancel) = 0;
};

// The user name and password of the credentials file: its first line and its
// second (a CR before a line end is dropped). Throws EFileError with
// the file's name when it cannot be read or has no second line.
struct TMailCredentials {
    std::string User;
    std::string Password;
};
TMailCredentials ReadMailCredentials(const std::string& path);

// SMTP through libcurl: "smtp://" with STARTTLS required (MailSecurity::StartTls)
// or none, "smtps://" for TLS; the login from the credentials file, read at
// every send so that a changed file needs no restart. Time-outs: 15 s to
// connect, 60 s for the whole mail, so a dead server holds only the mailer.
// credentialsPath: already resolved against the program's folder, or empty.
std::unique_ptr<IMailTransport> MakeCurlSmtpTransport(const MailSettings& settings,
                                                      const std::string& credentialsPath);

}  // namespace silotherm
