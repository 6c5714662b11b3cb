/*
 * Turns mail events into the Russian subject and body of an escalation mail, then renders a
 * finished message for SMTP. ComposeMailText builds a TMailText from MailEventCaption and one
 * MailEventLine per listed event. RenderMessage wraps that text in headers: RfcDate gives the
 * Date, EncodedHeader encodes a non-ASCII subject, OneLine strips line ends from header values,
 * and Base64 encodes the body. Body lines keep a bare "\n" until RenderMessage turns each one into
 * CR LF.
 */
#include "mail/mailtext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/notation.h"

namespace silotherm {

namespace {

std::string Stamp(TDateTime t) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

// "Sun, 13 Dec 2026 11:00:00 +0000" for the local time t.
std::string RfcDate(TDateTime t) {
    // TDateTime holds local time, so its Unix number is read back with gmtime_r to get its
    // calendar fields unchanged. mktime with tm_isdst -1 then finds the real instant, and the zone
    // decides whether daylight time applies.
    const std::time_t unixLocal = static_cast<std::time_t>(DateTimeToUnix(t));
    std::tm local{};
    gmtime_r(&unixLocal, &local);  // the fields of t as written
    local.tm_isdst = -1;
    const std::time_t utc = std::mktime(&local);  // the real instant of that local time
    std::tm back{};
    localtime_r(&utc, &back);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_gmtoff counts seconds east of UTC. 10800 gives 180 minutes, written +0300. -16200 gives
    // -270, written -0430 from 270/60 and 270%60.
    const long offset = back.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[back.tm_wday], back.tm_mday,
                  kMonths[back.tm_mon], back.tm_year + 1900, back.tm_hour, back.tm_min, back.tm_sec,
                  offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return buf;
}

// An encoded word per at most 45 bytes, cut between UTF-8 characters.
std::string EncodedHeader(const std::string& text) {
    // A subject of printable ASCII goes out unchanged. A single control or non-ASCII byte makes
    // the whole subject encoded.
    bool plain = true;
    for (unsigned char c : text)
        if (c >= 0x80 || c < 0x20) plain = false;
    if (plain) return text;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        // 45 bytes give 60 base64 characters, and the 12 characters of "=?UTF-8?B?" and "?=" bring
        // that to 72, under the 75 an encoded word may take. The inner loop moves the cut back
        // past continuation bytes (10xxxxxx), so no character is split between two words.
        size_t end = std::min(text.size(), pos + 45);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Each later word goes on a continuation line: CR LF and a space fold the header.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// A header value may not carry a line end (an address from the settings).
std::string OneLine(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

// The array is indexed by the enum's value, 0..3, so its order must match TMailEventKind.
const std::string& MailEventCaption(TMailEventKind kind) {
    static const std::string kCaptions[kMailEventKindCount] = {
        "Тревога 2-го уровня", "Тревога не подтверждена", "Плановый опрос не выполнен",
        "Опрос завершился потерей связи"};
    return kCaptions[static_cast<int>(kind)];
}

std::string MailEventLine(const TMailEvent& e) {
    std::string line;
    // An alarm event names its silo. Sensor 0, no Value or an empty Text each drop their part, so
    // a silo with only a time gives "Силос 207, с <time>".
    if (!e.Silo.empty()) {
        line = "Силос " + e.Silo;
        if (e.Sensor > 0) line += ", датчик " + std::to_string(e.Sensor);
        if (e.Value) line += ": " + FormatFixed(*e.Value, 1, 0, ProgramNotation()) + " °C";
        if (!e.Text.empty()) line += " - " + e.Text;
        line += ", с " + Stamp(e.Since);
    } else {
        // A poll event without text falls back to its kind's caption.
        line = (e.Text.empty() ? MailEventCaption(e.Kind) : e.Text) + ", " + Stamp(e.Since);
    }
    return line;
}

TMailText ComposeMailText(TMailEventKind kind, const std::vector<TMailEvent>& events, const std::string& site,
                          int intervalMinutes, TDateTime now) {
    TMailText t;
    const std::string& caption = MailEventCaption(kind);
    t.Subject = "Силотерм";
    if (!site.empty()) t.Subject += " (" + site + ")";
    t.Subject += ": " + caption;
    // One alarm event puts its silo in the subject, and several put their count in parentheses. A
    // single poll event, or none, leaves the caption alone.
    if (events.size() == 1 && !events.front().Silo.empty())
        t.Subject += " - силос " + events.front().Silo;
    else if (events.size() > 1)
        t.Subject += " (" + std::to_string(events.size()) + ")";

    if (!site.empty()) t.Body += "Элеватор: " + site + "\n";
    t.Body += caption + ".\n";
    t.Body += events.size() == 1 ? "Событие:\n" : "Событий: " + std::to_string(events.size()) + "\n";
    t.Body += "\n";
    // With 73 events, 50 are listed and the line after them counts the other 23. An empty list
    // says "Событий: 0" and lists nothing.
    const size_t listed = std::min(events.size(), kMailListedEvents);
    for (size_t i = 0; i < listed; ++i) t.Body += MailEventLine(events[i]) + "\n";
    if (events.size() > listed) t.Body += "и ещё " + std::to_string(events.size() - listed) + "\n";
    t.Body += "\n";
    t.Body += "Письмо составлено " + Stamp(now) + ". Следующее письмо о таких событиях - не раньше чем через " +
              std::to_string(intervalMinutes) + " мин.\n";
    return t;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every 3 input bytes give 4 characters, and the tail is padded to a full group: 4 bytes
    // reserve (4+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over. Two bytes give three characters and one '=', and one byte
    // gives two characters and "==".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string RenderMessage(const TOutgoingMail& mail, TDateTime now, const std::string& messageId) {
    std::string to;
    for (const std::string& r : mail.To) {
        if (!to.empty()) to += ", ";
        // Each recipient goes in angle brackets, separated by commas. An empty list leaves the To
        // header empty.
        to += "<" + OneLine(r) + ">";
    }
    std::string body;
    for (char c : mail.Text.Body) {
        // Line ends become CR LF before encoding, so the decoded body has the line ends mail
        // requires.
        if (c == '\n') body += '\r';
        body += c;
    }
    std::string m;
    m += "Date: " + RfcDate(now) + "\r\n";
    m += "From: <" + OneLine(mail.From) + ">\r\n";
    m += "To: " + to + "\r\n";
    m += "Subject: " + EncodedHeader(OneLine(mail.Text.Subject)) + "\r\n";
    m += "Message-ID: <" + OneLine(messageId) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    const std::string encoded = Base64(body);
    // The base64 text is cut into lines of 76 characters, the MIME limit, and each line ends in CR
    // LF.
    for (size_t pos = 0; pos < encoded.size(); pos += 76) m += encoded.substr(pos, 76) + "\r\n";
    return m;
}

}  // namespace silotherm
