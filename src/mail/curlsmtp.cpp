/*
 * Sends one rendered message over SMTP with libcurl behind IMailTransport. Each Send re-reads the
 * login file and builds a fresh easy handle. It feeds the message through ReadChunk and lets the
 * caller's cancel flag end the transfer through the progress callback. It returns an empty string
 * on success, or else the error text.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

#include "common/errors.h"
#include "mail/mailtransport.h"

namespace silotherm {

namespace {

// Once per process, before any handle; curl's global set-up is not safe
// against other threads doing the same.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    const std::string* data;
    size_t pos = 0;
};

size_t ReadChunk(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t room = size * count;
    // pos never passes the size, so left is 0 once everything has been handed over; returning 0
    // tells curl the upload has ended.
    const size_t left = up->data->size() - up->pos;
    const size_t n = std::min(room, left);
    std::memcpy(buffer, up->data->data() + up->pos, n);
    up->pos += n;
    return n;
}

// Non-zero ends the transfer: the mailer is closing.
int Cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Called with the mailer's cancel flag; returning 1 makes curl abort the transfer.
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

class TCurlSmtpTransport final : public IMailTransport {
public:
    TCurlSmtpTransport(const MailSettings& s, std::string credentialsPath)
        : settings_(s), credentialsPath_(std::move(credentialsPath)) {
        GlobalInit();
    }

    std::string Send(const TOutgoingMail& mail, const std::string& message,
                     const std::atomic<bool>& cancel) override {
        TMailCredentials login;
        // The file is read anew on each send, so a changed password is used without a restart. An
        // empty path sends without a login, and an unreadable file becomes this send's error text.
        if (!credentialsPath_.empty()) {
            try {
                login = ReadMailCredentials(credentialsPath_);
            } catch (const std::exception& e) {
                return e.what();
            }
        }
        CURL* curl = curl_easy_init();
        if (!curl) return "libcurl не создал соединение";
        char error[CURL_ERROR_SIZE] = {};
        const std::string scheme = settings_.Security == MailSecurity::Tls ? "smtps://" : "smtp://";
        const std::string url = scheme + settings_.Server + ":" + std::to_string(settings_.Port);
        const std::string from = "<" + mail.From + ">";
        curl_slist* rcpt = nullptr;
        for (const std::string& r : mail.To) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
        // up and rcpt must outlive curl_easy_perform, which reads them during the transfer.
        Upload up{&message};

        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        // Keeps libcurl from using signals for its timeouts, which it needs when it runs on a
        // thread other than the main one.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         settings_.Security == MailSecurity::None ? static_cast<long>(CURLUSESSL_NONE)
                                                                  : static_cast<long>(CURLUSESSL_ALL));
        if (!login.User.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, login.User.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, login.Password.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadChunk);
        curl_easy_setopt(curl, CURLOPT_READDATA, &up);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // Progress must be switched on, or the xferinfo callback is never called.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Cancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancel);

        const CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(curl);
        // Forget the password as soon as it is used.
        std::fill(login.Password.begin(), login.Password.end(), '\0');
        if (rc == CURLE_OK) return {};
        // The error buffer carries curl's detailed text when it has one; otherwise the generic
        // text of the code is used.
        return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    }

private:
    MailSettings settings_;
    std::string credentialsPath_;
};

}  // namespace

TMailCredentials ReadMailCredentials(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    TMailCredentials c;
    // Both lines must exist, although an empty line still counts.
    if (!in || !std::getline(in, c.User) || !std::getline(in, c.Password))
        throw EFileError("Не прочитан файл учетных данных почты " + path +
                               ": нужны две строки, имя пользователя и пароль");
    // Binary mode keeps the CR of CRLF line ends, so it is cut off here.
    for (std::string* s : {&c.User, &c.Password})
        if (!s->empty() && s->back() == '\r') s->pop_back();
    return c;
}

std::unique_ptr<IMailTransport> MakeCurlSmtpTransport(const MailSettings& settings,
                                                      const std::string& credentialsPath) {
    return std::make_unique<TCurlSmtpTransport>(settings, credentialsPath);
}

}  // namespace silotherm
