/*
 * Tests the poll schedule. It covers how entries store their values and read as text, how the
 * [Расписание] INI section is loaded and stored, how Pass picks the entry due in a given second
 * and the next one, and how TTimerTh and ScheduleRunner drive Pass in a thread. The clock is
 * injected as a callback that returns Unix seconds, so a whole day runs in moments. Message lines
 * posted from the thread are collected by Lines while it lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/cp1251.h"
#include "common/msgline.h"
#include "settings/inifile.h"
#include "settings/schedule.h"
#include "settings/schedulerunner.h"
#include "settings/timerth.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// This is local midnight as Unix seconds. At adds a time of day to it.
const int64_t kDay = DateTimeToUnix(EncodeDate(2024, 3, 5));  // 05.03.2024 00:00:00 local

int64_t At(int h, int m, int s, int64_t day = kDay) { return day + h * 3600 + m * 60 + s; }

ScheduleEntry Daily(int h, int m, int s) { return EveryDayEntry(EncodeTime(h, m, s, 0)); }

// Collects the message lines posted while it lives.
class Lines {
public:
    Lines() {
        // The thread posts from its own thread, so appends and reads share one mutex.
        SetMsgLineReceiver([this](const MsgLine& l) {
            std::lock_guard lock(m_);
            lines_.push_back(l);
        });
    }
    // Clearing the receiver stops later posts from reaching a destroyed object.
    ~Lines() { SetMsgLineReceiver({}); }
    std::vector<MsgLine> Get() {
        std::lock_guard lock(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<MsgLine> lines_;
};

}  // namespace

TEST(Schedule, EntriesValuesAndTexts) {
    struct Case {
        ScheduleEntry entry;
        int64_t value;
        const char* text;
    };
    // An every-day value moves with its time: 08:00 is 28800 above 00:00, and 23:59:59 is 86399
    // above it. A periodic value is minutes times 60. A one-time entry takes its date from the
    // first argument and its time from the second, so 17:00 becomes 14:07:09.
    const Case cases[] = {
        {Daily(8, 0, 0), -2209132800, "Каждый день в 08:00:00"},
        {Daily(0, 0, 0), -2209161600, "Каждый день в 00:00:00"},
        {Daily(23, 59, 59), -2209075201, "Каждый день в 23:59:59"},
        {PeriodicEntry(60), 3600, "С периодом в 60 мин."},
        {PeriodicEntry(1440), 86400, "С периодом в 1440 мин."},
        {OnceEntry(EncodeDateTime(2024, 3, 5, 17, 0, 0, 0), EncodeTime(14, 7, 9, 0)), At(14, 7, 9),
         "Один раз 05.03.24 14:07:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.Value, c.value) << c.text;
        EXPECT_EQ(ScheduleDisplayText(c.entry), c.text);
    }
    // A hand-edited every-day value still names a time of day.
    EXPECT_EQ(ScheduleDisplayText({5 * 86400 + 3600, ScheduleKind::EveryDay}), "Каждый день в 01:00:00");

    TSchedule list;
    EXPECT_TRUE(list.Add(Daily(8, 0, 0)));
    // An entry with the same value and kind is refused.
    EXPECT_FALSE(list.Add(Daily(8, 0, 0)));
    EXPECT_TRUE(list.Add({Daily(8, 0, 0).Value, ScheduleKind::Once}));  // same value, other kind
    EXPECT_EQ(list.Size(), 2u);
}

TEST(Schedule, StorageErasesTheSectionAndTheReaderIsTolerant) {
    // The kind is the text after the first "_", in any case. An unknown kind loads as one-time.
    // Entries that are not a number, or are -1 or a zero period, are dropped. So "6_period_x"
    // loads as one-time.
    IniFile ini = IniFile::Parse(Utf8ToCp1251(
        "[Расписание]\r\n"
        "0_everyday=-2209132800\r\n"
        "1_PERIOD=3600\r\n"
        "2_weekly=1709647200\r\n"     // unknown kind: one time
        "3_once=не число\r\n"
        "4_once=-1\r\n"
        "5_period=0\r\n"              // no period to count
        "everyday=-2209075201\r\n"    // no "_": the whole key names the kind
        "6_period_x=60\r\n"           // the part after the first "_"
        "[Общие]\r\nТмах=30\r\n"));
    TSchedule list;
    list.Load(ini);
    const std::vector<ScheduleEntry> expected = {{-2209132800, ScheduleKind::EveryDay},
                                                 {3600, ScheduleKind::Periodic},
                                                 {1709647200, ScheduleKind::Once},
                                                 {-2209075201, ScheduleKind::EveryDay},
                                                 {60, ScheduleKind::Once}};
    EXPECT_EQ(list.Entries(), expected);

    list.RemoveAt(2);
    // Store erases the section and writes it again at the end. Keys are renumbered from 0 with
    // lower-case kinds, and other sections are kept.
    list.Store(ini);
    EXPECT_EQ(Cp1251ToUtf8(ini.Serialize()),
              "[Общие]\r\nТмах=30\r\n[Расписание]\r\n0_everyday=-2209132800\r\n1_period=3600\r\n"
              "2_everyday=-2209075201\r\n3_once=60\r\n");
    TSchedule back;
    back.Load(IniFile::Parse(ini.Serialize()));
    EXPECT_EQ(back.Entries(), list.Entries());
}

TEST(Schedule, PassFindsTheDueAndTheNextEntry) {
    struct Case {
        const char* what;
        std::vector<ScheduleEntry> entries;
        int64_t now;
        const char* due;
        const char* next;
        size_t left;
    };
    const ScheduleEntry once1230 = {At(12, 30, 0), ScheduleKind::Once};
    const Case cases[] = {
        {"daily at its second", {Daily(8, 0, 0)}, At(8, 0, 0), "Каждый день в 08:00:00", "", 1},
        {"daily before", {Daily(8, 0, 0)}, At(7, 59, 59), "", "Каждый день в 08:00:00", 1},
        {"daily after: tomorrow", {Daily(8, 0, 0)}, At(8, 0, 1), "", "Каждый день в 08:00:00", 1},
        {"hourly at a full hour", {PeriodicEntry(60)}, At(11, 0, 0), "С периодом в 60 мин. - 05.03 11:00:00", "", 1},
        {"hourly between", {PeriodicEntry(60)}, At(10, 59, 0), "", "Периодический 05.03 в 11:00:00", 1},
        {"daily at midnight", {PeriodicEntry(1440)}, At(0, 0, 0), "С периодом в 1440 мин. - 05.03 00:00:00", "", 1},
        {"once at its second: fired and removed", {once1230}, At(12, 30, 0), "Один раз 05.03.24 12:30:00", "", 0},
        {"once past: removed without firing", {once1230}, At(12, 30, 1), "", "", 0},
        {"once ahead", {once1230}, At(12, 0, 0), "", "Один раз 05.03.24 12:30:00", 1},
        // The periodic key is its period (3600 s), not the minute to go.
        {"daily in 30 min beats hourly in 1 min", {PeriodicEntry(60), Daily(10, 29, 0)}, At(9, 59, 0), "",
         "Каждый день в 10:29:00", 2},
        {"equal keys: the earlier entry", {Daily(10, 0, 0), {At(10, 0, 0), ScheduleKind::Once}}, At(9, 0, 0), "",
         "Каждый день в 10:00:00", 2},
        {"two due in one second fire as one", {Daily(11, 0, 0), PeriodicEntry(60)}, At(11, 0, 0),
         "Каждый день в 11:00:00", "", 2},
        {"a removed past entry ends the walk", {once1230, Daily(13, 0, 0)}, At(12, 45, 0), "", "", 1},
    };
    for (const Case& c : cases) {
        TSchedule list;
        list.SetEntries(c.entries);
        const SchedulePassResult r = list.Pass(c.now);
        EXPECT_EQ(r.due, c.due) << c.what;
        EXPECT_EQ(r.next, c.next) << c.what;
        EXPECT_EQ(list.Size(), c.left) << c.what;
    }
}

TEST(Schedule, ThreadRunsADayOfScheduleWithAnInjectedClock) {
    TSchedule list;
    list.Add(Daily(8, 0, 0));
    list.Add(PeriodicEntry(60));
    list.Add({At(12, 30, 0), ScheduleKind::Once});
    list.Add({At(0, 0, 0) - 5, ScheduleKind::Once});  // already past at the start

    // Every second is seen by two passes, as the real 100 ms passes see it ten times.
    std::mutex m;
    std::condition_variable done;
    int64_t calls = 0;
    bool finished = false;
    const int64_t lastSecond = At(23, 59, 59);
    TTimerTh::Options options;
    // With no pause, the day runs as fast as the passes do.
    options.passInterval = std::chrono::milliseconds(0);
    options.now = [&] {
        std::lock_guard lock(m);
        // Dividing the call count by 2 lets two passes see each second. The clock then stays at
        // 23:59:59 and wakes the waiting test once.
        const int64_t now = std::min(kDay + calls++ / 2, lastSecond);
        if (now == lastSecond && !finished) {
            finished = true;
            done.notify_all();
        }
        return now;
    };
    std::atomic<int> dueCount{0};
    Lines lines;
    TTimerTh thread(list, [&] { ++dueCount; }, options);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::minutes(5), [&] { return finished; }));
    }
    thread.Stop();

    // 24 full hours, 08:00 taken by the every-day entry (one poll for both), and 12:30.
    EXPECT_EQ(dueCount.load(), 25);
    std::vector<std::string> texts;
    for (const MsgLine& l : lines.Get()) {
        EXPECT_EQ(l.colour, 0xFF0000u);
        texts.push_back(l.text);
    }
    ASSERT_EQ(texts.size(), 25u);
    EXPECT_EQ(texts[0], "Полный опрос по расписанию: С периодом в 60 мин. - 05.03 00:00:00");
    // At index 8 (08:00), the every-day text takes the place of the hourly one.
    EXPECT_EQ(texts[8], "Полный опрос по расписанию: Каждый день в 08:00:00");
    // Hours 00 to 12 fill indexes 0 to 12, so 12:30 is index 13.
    EXPECT_EQ(texts[13], "Полный опрос по расписанию: Один раз 05.03.24 12:30:00");
    EXPECT_EQ(texts[24], "Полный опрос по расписанию: С периодом в 60 мин. - 05.03 23:00:00");
    // Both one-time entries are gone; at 23:59:59 the next is tomorrow's 08:00
    // (its key, 8 h, is not below the hourly entry's 3600 s: the hourly one).
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(thread.Status(), "Периодический 06.03 в 00:00:00");
}

TEST(Schedule, StatusTextAndStoppingWithinAPass) {
    TSchedule list;
    // Without a thread the status reads as disabled, even with entries.
    EXPECT_EQ(ScheduleStatusText(list, nullptr), "Автоматический опрос отключен");
    list.Add(Daily(8, 0, 0));
    EXPECT_EQ(ScheduleStatusText(list, nullptr), "Автоматический опрос отключен");

    TTimerTh::Options options;
    options.now = [] { return At(7, 0, 0); };
    options.passInterval = std::chrono::seconds(30);  // far longer than any wait below
    auto thread = std::make_unique<TTimerTh>(list, [] {}, options);
    const auto t0 = std::chrono::steady_clock::now();
    while (thread->Status().empty() && testutil::MsSince(t0) < 10000) std::this_thread::yield();
    EXPECT_EQ(ScheduleStatusText(list, thread.get()), "Очередной автоматический опрос: Каждый день в 08:00:00");

    // The thread sleeps in its 30 s pause; asking it to end wakes it.
    const auto t1 = std::chrono::steady_clock::now();
    // Stop must wake the thread from its 30 s pause instead of waiting it out.
    thread->Stop();
    EXPECT_LT(testutil::MsSince(t1), 5000);
    EXPECT_EQ(ScheduleStatusText(list, thread.get()), "Автоматический опрос отключен");
    list.Clear();
    // A thread over an empty list still reports disabled.
    thread = std::make_unique<TTimerTh>(list, [] {}, options);
    EXPECT_EQ(ScheduleStatusText(list, thread.get()), "Автоматический опрос отключен");
}

TEST(Schedule, RunnerLoadsStartsStopsAndStores) {
    std::atomic<int> due{0};
    std::atomic<int> calls{0};
    TTimerTh::Options options;
    // A few passes in 08:00:00 (while an entry is due there is no next one), then 08:00:01.
    options.now = [&] { return At(8, 0, calls++ < 5 ? 0 : 1); };
    options.passInterval = std::chrono::milliseconds(1);
    ScheduleRunner runner([&] { ++due; }, options);
    EXPECT_EQ(runner.StatusText(), "Автоматический опрос отключен");

    IniFile ini = IniFile::Parse(Utf8ToCp1251("[Расписание]\r\n0_everyday=-2209132800\r\n1_period=7200\r\n"));
    // Loading the section also starts the thread.
    runner.Load(ini);
    EXPECT_TRUE(runner.Running());
    const auto t0 = std::chrono::steady_clock::now();
    while ((due.load() == 0 || runner.StatusText().find("Очередной") != 0) && testutil::MsSince(t0) < 10000)
        std::this_thread::yield();
    EXPECT_EQ(due.load(), 1);  // 08:00:00 seen by many passes, fired once
    // At 08:00:01 the 7200 s period next falls at 10:00.
    EXPECT_EQ(runner.StatusText(), "Очередной автоматический опрос: Периодический 05.03 в 10:00:00");

    runner.Stop();  // the dialog opens
    EXPECT_EQ(runner.StatusText(), "Автоматический опрос отключен");
    runner.List().Add(PeriodicEntry(5));
    IniFile out;
    // Store writes the list as edited while stopped, including the added 300 s entry.
    runner.Store(out);
    EXPECT_EQ(out.Serialize(), Utf8ToCp1251("[Расписание]\r\n0_everyday=-2209132800\r\n1_period=7200\r\n2_period=300\r\n"));
    // Loading again rereads the unchanged ini, which drops the edit and restarts the thread.
    runner.Load(ini);  // "Отмена": the edit is gone, the thread runs again
    EXPECT_EQ(runner.List().Size(), 2u);
    EXPECT_TRUE(runner.Running());
}
