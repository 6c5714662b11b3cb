// The text of an escalation mail: the Russian subject and body for a batch of
// events of one kind, and the whole message (RFC 5322 headers, UTF-8 body in
// base64) as the SMTP transport hands it over.
#pragma once

#include <string>
#include <vector>

#include "common/datetime.h"
#include "mail/mailevent.h"

namespace silotherm {

// At most this many events are listed in one mail; the rest are counted.
inline constexpr size_t kMailListedEvents = 50;

struct TMailText {
    std::string Subject;
    std::string Body;  // lines ended by "\n"
};

// site: the elevator's name ("Элеватор" of the site details), may be empty;
// intervalMinutes: when the next mail of the kind may come, said at the end.
TMailText ComposeMailText(TMailEventKind kind, const std::vector<TMailEvent>& events, const std::string& site,
                          int intervalMinutes, TDateTime now);

// One event's line: "Силос 207, датчик 3: 35,2 °C - Превышение макс. Т, с
// 13.12.2026 10:30:00"; without a silo "<text>, 13.12.2026 10:30:00".
std::string MailEventLine(const TMailEvent& e);

struct TOutgoingMail {
    std::string From;
    std::vector<std::string> To;
    TMailText Text;
};

// The message as sent: Date, From, To, Subject (RFC 2047, UTF-8), Message-ID,
// MIME headers, a blank line and the body in base64, CR LF line ends.
std::string RenderMessage(const TOutgoingMail& mail, TDateTime now, const std::string& messageId);

std::string Base64(const std::string& bytes);

}  // namespace silotherm
