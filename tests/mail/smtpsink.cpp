/*
 * A loopback SMTP server for the mail tests, plus a lenient Base64 decoder. The constructor binds
 * the socket and starts a thread in Serve, which accepts one connection at a time and runs Session
 * on it to the end before accepting the next. Session reads CRLF-terminated lines and answers each
 * command. At the end of DATA it appends the mail to mails_ under mutex_ and wakes arrived_, which
 * Mails and WaitForMails read from the test thread. The login decoded from AUTH PLAIN outlives
 * each MAIL FROM reset, so every mail of a session records it.
 */
#include "smtpsink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace testmail {

namespace {

// Only the line's characters are upper-cased, so the prefix must already be upper case; "ehlo x"
// matches "EHLO", and a line shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& line, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= line.size() || std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    return true;
}

std::string Between(const std::string& line, char open, char close) {
    const size_t a = line.find(open);
    // The closing character is searched for only after the opening one, so "MAIL FROM:<a@b>" gives
    // "a@b"; if either character is missing the result is empty.
    const size_t b = line.find(close, a == std::string::npos ? 0 : a + 1);
    return a == std::string::npos || b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
}

}  // namespace

// Each alphabet character adds 6 bits, and a byte is emitted whenever 8 or more are pending. Every
// other character, such as '=', CR, LF or a space, is skipped, so padding and folded lines need no
// handling. For "Zg==", Z=25 and g=32 make 12 bits; one byte (value >> 4) & 0xFF = 'f' is emitted,
// and the 4 leftover bits are dropped.
std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

SmtpSink::SmtpSink(int port, std::string expectedLogin) : expectedLogin_(std::move(expectedLogin)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // On failure the socket is closed and the constructor throws before the thread exists, so no
    // destructor runs for a half-built sink.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("the SMTP sink cannot listen on port " + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
    // Serve and readLine both poll in 50 ms steps and check stop_, so the join returns even while
    // a client holds a session open.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::vector<ReceivedMail> SmtpSink::Mails() const {
    std::lock_guard lock(mutex_);
    return mails_;
}

bool SmtpSink::WaitForMails(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate form counts mails that arrived before the call and rides out spurious
    // wake-ups; the result is false if fewer than n mails exist at the time-out.
    return arrived_.wait_for(lock, timeout, [&] { return mails_.size() >= n; });
}

void SmtpSink::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // While a session runs, a second client waits in the listen backlog of 4 until this one
        // ends.
        Session(fd);
        ::close(fd);
    }
}

void SmtpSink::Session(int fd) {
    std::string buffer;
    // MSG_NOSIGNAL makes a send to a vanished peer fail instead of raising SIGPIPE in the test
    // process.
    auto send = [&](const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) >= 0; };
    // One line without its CR LF; false when the peer left or the sink stops.
    auto readLine = [&](std::string& line) {
        for (;;) {
            // The buffer outlives each call, because one recv may bring several commands or the
            // whole DATA block.
            const size_t eol = buffer.find("\r\n");
            if (eol != std::string::npos) {
                line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                return true;
            }
            if (stop_) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    };
    ReceivedMail mail;
    std::string line;
    send("220 sink ESMTP\r\n");
    while (readLine(line)) {
        if (StartsWithNoCase(line, "EHLO")) {
            send(expectedLogin_.empty() ? "250-sink\r\n250 8BITMIME\r\n" : "250-sink\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n");
        } else if (StartsWithNoCase(line, "HELO")) {
            send("250 sink\r\n");
        } else if (StartsWithNoCase(line, "AUTH PLAIN")) {
            // "AUTH PLAIN " is 11 characters, so the rest is the initial response; without one, a
            // 334 prompt asks for it on the next line.
            std::string b64 = line.size() > 11 ? line.substr(11) : std::string();
            if (b64.empty()) {
                send("334 \r\n");
                if (!readLine(b64)) return;
            }
            mail.Login = DecodeBase64(b64);
            // A wrong login still gets recorded, so a test can see what the client sent.
            send(mail.Login == expectedLogin_ ? "235 ok\r\n" : "535 bad login\r\n");
        } else if (StartsWithNoCase(line, "MAIL FROM:")) {
            const std::string login = mail.Login;
            mail = ReceivedMail{};
            mail.Login = login;
            mail.From = Between(line, '<', '>');
            send("250 ok\r\n");
        } else if (StartsWithNoCase(line, "RCPT TO:")) {
            mail.To.push_back(Between(line, '<', '>'));
            send("250 ok\r\n");
        } else if (StartsWithNoCase(line, "DATA")) {
            send("354 go on\r\n");
            std::string data;
            for (;;) {
                if (!readLine(line)) return;
                if (line == ".") break;
                // A line starting with a dot loses that dot, which undoes the client's
                // dot-stuffing; a line that is only "." ended the data above.
                if (!line.empty() && line[0] == '.') line.erase(0, 1);
                data += line + "\r\n";
            }
            mail.Data = data;
            {
                std::lock_guard lock(mutex_);
                mails_.push_back(mail);
            }
            arrived_.notify_all();
            send("250 queued\r\n");
        } else if (StartsWithNoCase(line, "QUIT")) {
            send("221 bye\r\n");
            return;
        } else if (StartsWithNoCase(line, "RSET") || StartsWithNoCase(line, "NOOP")) {
            send("250 ok\r\n");
        } else {
            send("502 not here\r\n");
        }
    }
}

}  // namespace testmail
