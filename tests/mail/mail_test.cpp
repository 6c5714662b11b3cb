// E-mail escalation against a private SMTP sink on a loopback port: the mail
// and its Russian text, one mail per event kind per interval (no storm after
// 20 failed polls in a row, nothing dropped), and a sink that is down for a
// while and comes back.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "common/msgline.h"
#include "mail/alarmmail.h"
#include "mail/mailer.h"
#include "settings/notifications.h"
#include "smtpsink.h"
#include "testutil.h"

using namespace silotherm;
using namespace std::chrono_literals;
using testmail::DecodeBase64;
using testmail::SmtpSink;

namespace {

// The message lines the mailer posts.
class Lines {
public:
    Lines() {
        SetMsgLineReceiver([this](const MsgLine& l) {
            std::lock_guard lock(mutex_);
            lines_.push_back(l);
        });
    }
    ~Lines() { SetMsgLineReceiver({}); }
    std::vector<MsgLine> All() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int Count(uint32_t colour, const std::string& part) {
        int n = 0;
        for (const MsgLine& l : All())
            if (l.colour == colour && l.text.find(part) != std::string::npos) ++n;
        return n;
    }
    bool WaitFor(uint32_t colour, const std::string& part, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Count(colour, part) > 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<MsgLine> lines_;
};

MailSettings SinkSettings(int port) {
    MailSettings m;
    m.Enabled = true;
    m.Server = "127.0.0.1";
    m.Port = port;
    m.Security = MailSecurity::None;
    m.Sender = "silotherm@elevator.example";
    m.Recipients = "dispatcher@elevator.example; chief@elevator.example";
    return m;
}

TMailerTiming Quick(std::chrono::milliseconds interval) {
    TMailerTiming t;
    t.Interval = interval;
    t.RetryFirst = 50ms;
    t.RetryMax = 200ms;
    t.FailuresBeforeRedLine = 3;
    return t;
}

const TDateTime kSince = EncodeDateTime(2026, 12, 13, 10, 30, 0, 0);

TMailEvent HotSpot() {
    return TMailEvent{TMailEventKind::AlarmRaised, "207", 3, 35.3, kSince, "Превышение макс. Т"};
}
TMailEvent LineLost(int n) {
    return TMailEvent{TMailEventKind::PollLineLost, "", 0, std::nullopt, kSince + n / 48.0,
                      "Потеряна связь - опрос " + std::to_string(n)};
}

// The sink has a mail a moment before the mailer has its answer.
bool WaitForSent(const TMailer& mailer, int n) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (mailer.SentCount() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return mailer.SentCount() == n;
}

// The decoded body and subject of a received mail.
std::string Body(const testmail::ReceivedMail& m) {
    const size_t start = m.Data.find("\r\n\r\n");
    return start == std::string::npos ? std::string() : DecodeBase64(m.Data.substr(start + 4));
}
std::string Subject(const testmail::ReceivedMail& m) {
    const size_t at = m.Data.find("Subject: ");
    const size_t end = m.Data.find("\r\nMessage-ID:", at);
    std::string header = m.Data.substr(at + 9, end - at - 9), out;
    for (size_t pos = 0; (pos = header.find("=?UTF-8?B?", pos)) != std::string::npos;) {
        const size_t close = header.find("?=", pos + 10);
        out += DecodeBase64(header.substr(pos + 10, close - pos - 10));
        pos = close + 2;
    }
    return out;
}

}  // namespace

TEST(MailText, Base64AndRecipients) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : vectors) EXPECT_EQ(Base64(in), out) << in;
    MailSettings m;
    m.Recipients = " a@x.ru;b@x.ru , ,c@x.ru;";
    EXPECT_EQ(m.RecipientList(), (std::vector<std::string>{"a@x.ru", "b@x.ru", "c@x.ru"}));
    m.Enabled = true;
    m.Server = "smtp.x.ru";
    m.Sender = "s@x.ru";
    EXPECT_TRUE(m.Usable());
    m.Recipients = " ; ";
    EXPECT_FALSE(m.Usable());
}

// A level-2 alarm mails at once: the envelope, the login from the
// credentials file, and a Russian text naming silo, sensor, value and since
// when. The password shows in no message line.
TEST(Mailer, MailsAnAlarmWithTheLoginOfTheCredentialsFile) {
    const std::string password = "s3cret-пароль";
    SmtpSink sink(0, std::string("\0dispatcher\0", 12) + password);
    testutil::TempDir dir;
    std::ofstream(dir.file("mail.login")) << "dispatcher\r\n" << password << "\n";
    Lines lines;
    const MailSettings settings = SinkSettings(sink.Port());
    {
        TMailer mailer(settings, "Элеватор №1", MakeCurlSmtpTransport(settings, dir.file("mail.login")),
                       Quick(1h));
        mailer.Post(HotSpot());
        ASSERT_TRUE(sink.WaitForMails(1, 20s));
    }
    const std::vector<testmail::ReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const testmail::ReceivedMail& m = mails[0];
    EXPECT_EQ(m.From, "silotherm@elevator.example");
    EXPECT_EQ(m.To, (std::vector<std::string>{"dispatcher@elevator.example", "chief@elevator.example"}));
    EXPECT_EQ(m.Login, std::string("\0dispatcher\0", 12) + password);
    EXPECT_EQ(Subject(m), "Силотерм (Элеватор №1): Тревога 2-го уровня - силос 207");
    const std::string body = Body(m);
    EXPECT_NE(body.find("Элеватор: Элеватор №1\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Силос 207, датчик 3: 35,3 °C - Превышение макс. Т, с 13.12.2026 10:30:00\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(m.Data.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    std::cout << "Subject: " << Subject(m) << "\n" << body;
    for (const MsgLine& l : lines.All()) EXPECT_EQ(l.text.find(password), std::string::npos) << l.text;
}

// Twenty polls in a row end on a lost line: one mail at once, the other 19
// wait for the interval and go together in one mail; another kind is not
// held back by them.
TEST(Mailer, NoStormAfterTwentyFailedPolls) {
    SmtpSink sink;
    Lines lines;
    const MailSettings settings = SinkSettings(sink.Port());
    const auto interval = 1500ms;
    TMailer mailer(settings, "", MakeCurlSmtpTransport(settings, ""), Quick(interval));
    const auto t0 = std::chrono::steady_clock::now();
    mailer.Post(LineLost(1));
    ASSERT_TRUE(sink.WaitForMails(1, 20s));
    for (int n = 2; n <= 20; ++n) mailer.Post(LineLost(n));
    mailer.Post(HotSpot());
    ASSERT_TRUE(sink.WaitForMails(2, 20s));
    std::this_thread::sleep_for(300ms);
    if (testutil::MsSince(t0) < 1400) {
        EXPECT_EQ(sink.Mails().size(), 2u);  // the 19 are held back
        EXPECT_EQ(mailer.WaitingCount(), 19);
    }
    ASSERT_TRUE(sink.WaitForMails(3, 20s));
    EXPECT_GE(testutil::MsSince(t0), 1500);
    std::this_thread::sleep_for(300ms);
    const std::vector<testmail::ReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(Subject(mails[0]), "Силотерм: Опрос завершился потерей связи");
    EXPECT_NE(Body(mails[0]).find("Потеряна связь - опрос 1, 13.12.2026 11:00:00"), std::string::npos);
    EXPECT_EQ(Subject(mails[1]), "Силотерм: Тревога 2-го уровня - силос 207");
    EXPECT_EQ(Subject(mails[2]), "Силотерм: Опрос завершился потерей связи (19)");
    const std::string last = Body(mails[2]);
    EXPECT_NE(last.find("Событий: 19"), std::string::npos) << last;
    EXPECT_NE(last.find("опрос 2, 13.12.2026 11:30:00"), std::string::npos) << last;
    EXPECT_NE(last.find("опрос 20, 13.12.2026 20:30:00"), std::string::npos) << last;
    EXPECT_TRUE(WaitForSent(mailer, 3));
    EXPECT_EQ(mailer.WaitingCount(), 0);
}

// The server is down: the mails wait and are retried with a back-off, one
// red line says so (not one per try); when it is back, every mail goes out
// and a line says so.
TEST(Mailer, NothingLostWhileTheSinkIsDown) {
    int port = 0;
    { SmtpSink probe; port = probe.Port(); }  // a port nobody listens on now
    Lines lines;
    const MailSettings settings = SinkSettings(port);
    TMailer mailer(settings, "", MakeCurlSmtpTransport(settings, ""), Quick(1h));
    mailer.Post(HotSpot());
    mailer.Post(LineLost(1));
    ASSERT_TRUE(lines.WaitFor(msgcolour::kRed, "Почта: письмо", 20s));
    std::this_thread::sleep_for(600ms);  // a few more tries at most 200 ms apart
    EXPECT_EQ(lines.Count(msgcolour::kRed, "Почта:"), 1);
    EXPECT_EQ(mailer.SentCount(), 0);
    EXPECT_EQ(mailer.WaitingCount(), 2);

    SmtpSink sink(port);
    ASSERT_TRUE(sink.WaitForMails(2, 20s));
    EXPECT_TRUE(lines.WaitFor(msgcolour::kBlue, "Почта: письма снова отправляются", 5s));
    const std::vector<testmail::ReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(Subject(mails[0]), "Силотерм: Тревога 2-го уровня - силос 207");
    EXPECT_EQ(Subject(mails[1]), "Силотерм: Опрос завершился потерей связи");
    EXPECT_EQ(lines.Count(msgcolour::kRed, "Почта:"), 1);
    EXPECT_TRUE(WaitForSent(mailer, 2));
    EXPECT_EQ(mailer.WaitingCount(), 0);
}

// The active alarms mail through the same queue: a level-2 alarm at once
// (a level-1 one not), and alarms left unacknowledged past their time in one
// mail; an acknowledged alarm is not overdue.
TEST(Mailer, ActiveAlarmsMailLevelTwoAndOverdue) {
    SmtpSink sink;
    Lines lines;
    const MailSettings settings = SinkSettings(sink.Port());
    TMailer mailer(settings, "", MakeCurlSmtpTransport(settings, ""), Quick(1h));
    TActiveAlarms alarms;
    const int listener = ConnectAlarmMail(alarms, mailer);
    const std::vector<TAlarmObservation> seen = {
        {TAlarmKey{1, 6, 2, notify::kMaxT}, "207", 2, 35.3},
        {TAlarmKey{0, 2, 0, notify::kCheckT1}, "103", 1, 22.4},
        {TAlarmKey{3, 4, 1, notify::kBreak}, "305", 1, 288.7},
    };
    alarms.Update(seen, {}, kSince);
    ASSERT_TRUE(sink.WaitForMails(1, 20s));
    EXPECT_EQ(Subject(sink.Mails()[0]), "Силотерм: Тревога 2-го уровня - силос 207");
    EXPECT_NE(Body(sink.Mails()[0]).find("Силос 207, датчик 3: 35,3 °C - Превышена уставка \"Максимально допустимая "
                                             "температура\", с 13.12.2026 10:30:00"),
              std::string::npos)
        << Body(sink.Mails()[0]);

    alarms.Acknowledge(alarms.Alarms().back().Id, "Оператор", "", kSince + 0.01);  // 305
    alarms.CheckOverdue(kSince + 31 / 1440.0, 30 * 60);
    ASSERT_TRUE(sink.WaitForMails(2, 20s));
    const testmail::ReceivedMail overdue = sink.Mails()[1];
    EXPECT_EQ(Subject(overdue), "Силотерм: Тревога не подтверждена (2)");
    const std::string body = Body(overdue);
    EXPECT_NE(body.find("Силос 207, датчик 3"), std::string::npos) << body;
    EXPECT_NE(body.find("Силос 103, датчик 1: 22,4 °C - Превышена уставка №1"), std::string::npos) << body;
    EXPECT_EQ(body.find("305"), std::string::npos) << body;
    alarms.RemoveListener(listener);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.Mails().size(), 2u);
}
