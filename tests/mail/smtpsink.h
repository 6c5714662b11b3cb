// A minimal SMTP server for the mail tests: it listens on a loopback port,
// takes one session at a time, accepts every mail (and AUTH PLAIN when it was
// given a login to expect) and keeps what it received.
//
// Threads: the sink's own thread serves the sessions; the test reads the
// received mails through the locked accessors.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testmail {

struct ReceivedMail {
    std::string From;
    std::vector<std::string> To;
    std::string Data;   // the message as sent, dot-stuffing undone
    std::string Login;  // the decoded AUTH PLAIN, "\0user\0password"; empty without
};

class SmtpSink {
public:
    // port 0: any free port. expectedLogin: advertise AUTH PLAIN and accept
    // only this "\0user\0password"; empty: no AUTH.
    explicit SmtpSink(int port = 0, std::string expectedLogin = {});
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int Port() const { return port_; }
    std::vector<ReceivedMail> Mails() const;
    // True once at least n mails arrived within the time-out.
    bool WaitForMails(size_t n, std::chrono::milliseconds timeout) const;

private:
    void Serve();
    void Session(int fd);

    std::string expectedLogin_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<ReceivedMail> mails_;
    std::thread thread_;
};

std::string DecodeBase64(const std::string& text);

}  // namespace testmail
