// The history of polls (dates and polls from the board's silos, their order,
// the newest poll) and showing a poll for every sensor of the plant.
#include "plant/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "common/logfile.h"
#include "plant/hardconfig.h"
#include "testutil.h"

using namespace silotherm;

namespace {

TDateTime At(int month, int day, int hour, int minute = 0, int second = 0) {
    return EncodeDateTime(2025, month, day, hour, minute, second, 0);
}
int64_t Key(TDateTime t) { return DateTimeToUnix(t); }

// Loads a sensor's series straight from (time, value) pairs.
void SetPoints(TTIT& tit, std::vector<std::pair<TDateTime, double>> points, const SeriesSettings& s = {}) {
    std::vector<TTITPoint> p;
    for (auto [t, v] : points) p.emplace_back(t, v);
    tit.LoadPoints(p, s);
}

std::vector<TSilos*> AllSilos(const THardConfig& plant) {
    std::vector<TSilos*> out;
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos()) out.push_back(s.get());
    return out;
}

// The rebuild exactly as the operator's manual words it: for every point, a
// linear search for its date entry and then for its poll entry, appending
// what is missing; then both levels sorted. Slow, and the reference.
struct PlainHistory {
    struct Date {
        THistoryEntry entry;
        std::vector<THistoryEntry> polls;
    };
    std::vector<Date> dates;

    PlainHistory(const std::vector<TSilos*>& silos, int direction) {
        for (TSilos* silo : silos)
            for (const auto& tit : silo->Sensors())
                for (int64_t i = 0; i < tit->AveragedCount(); ++i) {
                    const TTITPoint p = *tit->AveragedAt(i);
                    const THistoryEntry e{p.UnixTime(), p.Time(), p.Value};
                    auto d = std::find_if(dates.begin(), dates.end(), [&](const Date& x) {
                        return std::trunc(x.entry.Time) == std::trunc(p.Time());
                    });
                    if (d == dates.end()) d = dates.insert(dates.end(), Date{e, {}});
                    if (std::none_of(d->polls.begin(), d->polls.end(),
                                     [&](const THistoryEntry& x) { return x.Key == e.Key; }))
                        d->polls.push_back(e);
                }
        const auto before = [direction](const THistoryEntry& a, const THistoryEntry& b) {
            return HistoryEntryBefore(a.Key, b.Key, direction);
        };
        for (Date& d : dates) std::stable_sort(d.polls.begin(), d.polls.end(), before);
        std::stable_sort(dates.begin(), dates.end(),
                         [&](const Date& a, const Date& b) { return before(a.entry, b.entry); });
    }
};

void ExpectSameEntry(const THistoryEntry& a, const THistoryEntry& b) {
    EXPECT_EQ(a.Key, b.Key);
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Value, b.Value);
}

void ExpectEqualsPlain(const THistoryIndex& h, const PlainHistory& plain) {
    ASSERT_EQ(h.DateCount(), plain.dates.size());
    for (size_t d = 0; d < h.DateCount(); ++d) {
        SCOPED_TRACE("date " + std::to_string(d));
        ExpectSameEntry(h.Date(d), plain.dates[d].entry);
        ASSERT_EQ(h.PollCount(d), plain.dates[d].polls.size());
        for (size_t r = 0; r < h.PollCount(d); ++r) ExpectSameEntry(h.Poll(d, r), plain.dates[d].polls[r]);
    }
}

}  // namespace

TEST(History, PollsOfOneDayUnderOneDate) {
    THardConfig plant(1, 2, 2);
    for (const auto& silo : plant.UnitAt(0)->Silos())
        for (const auto& tit : silo->Sensors())
            SetPoints(*tit, {{At(6, 1, 9), 10}, {At(6, 1, 17), 11}, {At(6, 2, 9), 12}});
    THistoryIndex h;
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        h.Rebuild(AllSilos(plant), direction);
        ASSERT_EQ(h.DateCount(), 2u);
        ASSERT_EQ(h.TotalPolls(), 3u);
        const size_t june1 = direction == 0 ? 1 : 0;
        ASSERT_EQ(h.PollCount(june1), 2u);
        EXPECT_EQ(h.PollCount(1 - june1), 1u);
        EXPECT_EQ(h.Date(june1).Key, Key(At(6, 1, 9)));
        // Newest first (0) or oldest first (1), at both levels.
        EXPECT_EQ(h.Poll(june1, 0).Key, Key(At(6, 1, direction == 0 ? 17 : 9)));
        EXPECT_EQ(h.Poll(june1, 1).Key, Key(At(6, 1, direction == 0 ? 9 : 17)));
        const auto newest = h.NewestPoll();
        ASSERT_TRUE(newest);
        EXPECT_EQ(h.Poll(newest->first, newest->second).Key, Key(At(6, 2, 9)));
        EXPECT_EQ(*newest, (direction == 0 ? std::pair<size_t, size_t>{0, 0} : std::pair<size_t, size_t>{1, 0}));
    }
    h.Clear();
    EXPECT_TRUE(h.Empty());
    EXPECT_FALSE(h.NewestPoll());
}

// The date entry carries the first point met in board order: when the first
// silo missed the morning poll, focusing the date shows the evening poll.
TEST(History, DateEntryIsTheFirstPointMet) {
    THardConfig plant(1, 3, 1);
    TTIT& a = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
    TTIT& b = *plant.UnitAt(0)->SilosAt(1)->SensorAt(0);
    TTIT& off = *plant.UnitAt(0)->SilosAt(2)->SensorAt(0);
    SetPoints(a, {{At(6, 1, 17), 1.5}});
    SetPoints(b, {{At(6, 1, 9), 2.5}, {At(6, 1, 17), 3.5}});
    SetPoints(off, {{At(6, 3, 9), 4.5}});  // not on the board
    THistoryIndex h;
    std::vector<TSilos*> board{plant.UnitAt(0)->SilosAt(0), plant.UnitAt(0)->SilosAt(1)};
    h.Rebuild(board, 1);
    ASSERT_EQ(h.DateCount(), 1u);
    ExpectSameEntry(h.Date(0), {Key(At(6, 1, 17)), At(6, 1, 17), 1.5});
    ASSERT_EQ(h.PollCount(0), 2u);
    ExpectSameEntry(h.Poll(0, 0), {Key(At(6, 1, 9)), At(6, 1, 9), 2.5});
    ExpectSameEntry(h.Poll(0, 1), {Key(At(6, 1, 17)), At(6, 1, 17), 1.5});  // a's, met first

    // In the other board order b is met first.
    std::reverse(board.begin(), board.end());
    h.Rebuild(board, 1);
    ExpectSameEntry(h.Date(0), {Key(At(6, 1, 9)), At(6, 1, 9), 2.5});
    ExpectSameEntry(h.Poll(0, 1), {Key(At(6, 1, 17)), At(6, 1, 17), 3.5});
}

// Compared with the literal rebuild on plants whose sensors share all, some
// or none of their polls, in several board orders, with averaging, repeated
// times and times a fraction of a second apart (one key, or one key on two
// sides of midnight).
TEST(History, SameAsThePlainRebuild) {
    std::mt19937 rng(12);
    struct Case {
        const char* name;
        int units, silos, sensors;
        double pShared;  // chance that a sensor takes part in a shared poll
        double pOwn;     // chance of a poll only this silo has, per step
        int period;
    };
    const Case cases[] = {
        {"every sensor in every poll", 2, 3, 4, 1.0, 0.0, 0},
        {"partial polls", 2, 3, 4, 0.7, 0.0, 0},
        {"silos with their own times", 3, 4, 3, 0.0, 0.6, 0},
        {"mixed", 2, 5, 3, 0.5, 0.3, 0},
        {"mixed, averaged", 2, 5, 3, 0.5, 0.3, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THardConfig plant(c.units, c.silos, c.sensors);
        SeriesSettings s;
        s.AveragingPeriod = c.period;
        std::uniform_real_distribution<double> u01(0, 1);
        const std::vector<TSilos*> silos = AllSilos(plant);
        std::vector<std::vector<std::vector<std::pair<TDateTime, double>>>> points(silos.size());
        for (size_t i = 0; i < silos.size(); ++i) points[i].resize(static_cast<size_t>(c.sensors));
        TDateTime t = At(5, 30, 22);
        for (int step = 0; step < 120; ++step) {
            t += (1 + static_cast<int>(u01(rng) * 8)) / 24.0 + static_cast<int>(u01(rng) * 50) / 86400.0;
            for (size_t i = 0; i < silos.size(); ++i) {
                const bool ownPoll = u01(rng) < c.pOwn;
                const TDateTime mine = ownPoll ? t + (1 + i) * 7 / 86400.0 : t;
                for (auto& series : points[i]) {
                    if (!ownPoll && u01(rng) >= c.pShared) continue;
                    // Now and then a time 0.3 s later: the same key.
                    const TDateTime jitter = u01(rng) < 0.1 ? 0.3 / 86400 : 0;
                    series.emplace_back(mine + jitter, std::round(u01(rng) * 400) / 10);
                    if (u01(rng) < 0.05) series.emplace_back(mine + jitter, 1.0);  // a repeated time
                }
            }
            if (step == 60) {
                // 23:59:59.7 rounds to the key of midnight, met on the earlier day.
                for (auto& series : points[0]) series.emplace_back(std::trunc(t) + 1 - 0.3 / 86400, 5.0);
                for (auto& series : points[1]) series.emplace_back(std::trunc(t) + 1, 6.0);
                t = std::trunc(t) + 1;
            }
        }
        for (size_t i = 0; i < silos.size(); ++i)
            for (int k = 0; k < c.sensors; ++k) SetPoints(*silos[i]->SensorAt(k), points[i][k], s);

        std::vector<TSilos*> board = silos;
        for (int order = 0; order < 3; ++order) {
            if (order == 1) std::reverse(board.begin(), board.end());
            if (order == 2) {
                std::shuffle(board.begin(), board.end(), rng);
                board.pop_back();
            }
            for (int direction : {0, 1}) {
                THistoryIndex h;
                h.Rebuild(board, direction);
                ExpectEqualsPlain(h, PlainHistory(board, direction));
            }
        }
    }
}

// Entries compare by the low 32 bits of their keys, as a signed number.
TEST(History, OrderByTheLow32BitsOfTheKey) {
    const int64_t y2030 = Key(EncodeDate(2030, 1, 1));
    const int64_t y2040 = Key(EncodeDate(2040, 1, 1));  // beyond 2^31: negative in 32 bits
    const int64_t y1960 = Key(EncodeDate(1960, 1, 1));
    const struct {
        int64_t a, b;
        bool oldestFirst;  // a before b with direction 1
    } cases[] = {
        {y1960, y2030, true},
        {y2030, y2030 + 1, true},
        {y2040, y2030, true},           // wraps: 2040 sorts as before 1970
        {y2030 + (int64_t{1} << 32), y2030 + 1, true},  // only the low bits count
        {y2030, y2030, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HistoryEntryBefore(c.a, c.b, 1), c.oldestFirst) << c.a << " " << c.b;
        EXPECT_EQ(HistoryEntryBefore(c.b, c.a, 0), c.oldestFirst) << c.a << " " << c.b;
    }
}

// A re-sort reports where every date and poll went.
TEST(History, SortReportsTheMoves) {
    THardConfig plant(1, 1, 1);
    TTIT& a = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
    SetPoints(a, {{At(6, 1, 9), 1}, {At(6, 1, 12), 2}, {At(6, 1, 17), 3}, {At(6, 2, 9), 4}, {At(6, 3, 9), 5}});
    THistoryIndex h;
    h.Rebuild(AllSilos(plant), 0);
    std::vector<int64_t> dateKeys, pollKeys(h.TotalPolls());  // poll keys by flat index
    for (size_t d = 0; d < h.DateCount(); ++d) {
        dateKeys.push_back(h.Date(d).Key);
        for (size_t r = 0; r < h.PollCount(d); ++r) pollKeys[h.PollBegin(d) + r] = h.Poll(d, r).Key;
    }
    EXPECT_EQ(h.Poll(0, 0).Key, Key(At(6, 3, 9)));
    THistoryIndex::Permutation moved;
    h.Sort(1, &moved);
    EXPECT_EQ(h.Direction(), 1);
    for (size_t d = 0; d < dateKeys.size(); ++d) EXPECT_EQ(h.Date(moved.dates[d]).Key, dateKeys[d]);
    for (size_t i = 0; i < pollKeys.size(); ++i) {
        const uint32_t to = moved.polls[i];
        bool found = false;
        for (size_t d = 0; d < h.DateCount(); ++d)
            if (to >= h.PollBegin(d) && to < h.PollBegin(d) + h.PollCount(d)) {
                EXPECT_EQ(h.Poll(d, to - h.PollBegin(d)).Key, pollKeys[i]);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    const auto at = h.FindPoll(Key(At(6, 1, 12)));
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (std::pair<size_t, size_t>{0, 1}));
    EXPECT_FALSE(h.FindPoll(Key(At(6, 1, 13))));
}

// Showing a poll: every sensor of the plant takes its point of that poll;
// the others are left without a value (green) and keep their stale flag; a
// sensor out of use gets -999 and turns stale.
TEST(History, ShowPollForEverySensor) {
    testutil::TempDir dir;
    SetLogDir(dir.path());
    THardConfig plant(2, 1, 2);
    SeriesSettings s;
    TTIT& polled = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
    TTIT& missed = *plant.UnitAt(0)->SilosAt(0)->SensorAt(1);
    TTIT& outOfUse = *plant.UnitAt(1)->SilosAt(0)->SensorAt(0);
    TTIT& staleMissed = *plant.UnitAt(1)->SilosAt(0)->SensorAt(1);
    for (TTIT* t : {&polled, &missed, &outOfUse, &staleMissed}) t->Off = 100;
    outOfUse.InUse = false;
    SetPoints(polled, {{At(6, 1, 9), 21.25}, {At(6, 1, 17), 22.5}});
    SetPoints(missed, {{At(6, 1, 9), 23}});
    SetPoints(outOfUse, {{At(6, 1, 9), 24}, {At(6, 1, 17), 25}});
    for (TTIT* t : {&missed, &staleMissed}) {
        t->ClearReadings();
        t->AddArchiveReading(30, At(5, 1, 0), true, s);  // a value the shown poll must clear
    }
    staleMissed.Stale = true;

    EXPECT_EQ(ShowHistoryPoll(plant, Key(At(6, 1, 17)), s), 2);
    EXPECT_EQ(polled.CurrentValue(), 22.5);
    EXPECT_EQ(polled.LastTime.load(), At(6, 1, 17));
    EXPECT_FALSE(polled.Stale);
    EXPECT_EQ(polled.ValueText(s), " 22,5");

    EXPECT_EQ(missed.CurrentValue(), kNoValue);
    EXPECT_EQ(missed.StateColor(s), statecolour::kNoValue);
    EXPECT_EQ(missed.ValueText(s), "");
    EXPECT_FALSE(missed.Stale);

    EXPECT_EQ(outOfUse.CurrentValue(), kNoValue);
    EXPECT_EQ(outOfUse.Readings(), std::vector<double>{kNoValue});
    EXPECT_TRUE(outOfUse.Stale);

    EXPECT_TRUE(staleMissed.Stale);  // kept
    EXPECT_TRUE(staleMissed.Readings().empty());

    // An earlier poll, then one that does not exist.
    EXPECT_EQ(ShowHistoryPoll(plant, Key(At(6, 1, 9)), s), 3);
    EXPECT_EQ(polled.CurrentValue(), 21.25);
    EXPECT_EQ(missed.CurrentValue(), 23);
    EXPECT_EQ(ShowHistoryPoll(plant, Key(At(6, 1, 10)), s), 0);
    EXPECT_EQ(polled.CurrentValue(), kNoValue);

    // The poll owns the readings while it runs.
    {
        TPollActivity poll(plant);
        EXPECT_THROW(ShowHistoryPoll(plant, Key(At(6, 1, 9)), s), EPollRunning);
    }
    SetLogDir("");
}

// The rate flag of a shown poll is recomputed at the poll's time when the
// check is on (five days rising by 2 degrees a day), and cleared when it is off.
TEST(History, ShowPollRecomputesTheRateFlag) {
    testutil::TempDir dir;
    SetLogDir(dir.path());
    THardConfig plant(1, 1, 1);
    TTIT& t = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
    t.Off = 100;
    std::vector<std::pair<TDateTime, double>> days;
    for (int d = 1; d <= 5; ++d) days.emplace_back(At(6, d, 12), 10.0 + 2 * d);
    SetPoints(t, days);
    SeriesSettings s;
    s.UseCheckSpeed = true;
    ShowHistoryPoll(plant, Key(At(6, 5, 12)), s);
    EXPECT_TRUE(t.SpeedAlarm);
    EXPECT_EQ(t.StateColor(s), s.ColorSpeed);
    s.UseCheckSpeed = false;
    ShowHistoryPoll(plant, Key(At(6, 5, 12)), s);
    EXPECT_FALSE(t.SpeedAlarm);
    SetLogDir("");
}

// The history may be rebuilt while a poll appends: it sees every poll that
// was complete before it started, never a torn one. (Run under
// ThreadSanitizer too.)
TEST(History, RebuildWhileAPollAppends) {
    THardConfig plant(1, 4, 3);
    SeriesSettings s;
    const std::vector<TSilos*> silos = AllSilos(plant);
    std::vector<TTIT*> sensors;
    for (TSilos* silo : silos)
        for (const auto& tit : silo->Sensors()) sensors.push_back(tit.get());
    constexpr int kPolls = 20000;
    std::atomic<int> done{0};
    std::thread poll([&] {
        for (int i = 0; i < kPolls; ++i) {
            const TDateTime t = At(1, 1, 0) + i / 24.0;
            for (TTIT* tit : sensors) {
                tit->ClearReadings();
                tit->AddArchiveReading(i % 50, t, true, s);
                tit->StorePoint(t, s);
            }
            done.store(i + 1, std::memory_order_release);
        }
    });
    THistoryIndex h;
    int rebuilds = 0;
    bool sound = true;
    while (sound && (done.load(std::memory_order_acquire) < kPolls || rebuilds == 0)) {
        const int complete = done.load(std::memory_order_acquire);
        h.Rebuild(silos, 1);
        ++rebuilds;
        sound = h.TotalPolls() >= static_cast<size_t>(complete) && h.TotalPolls() <= static_cast<size_t>(kPolls);
        for (size_t d = 0; d < h.DateCount(); ++d)
            for (size_t r = 0; r < h.PollCount(d); ++r)
                sound = sound && h.Poll(d, r).Key % 3600 == Key(At(1, 1, 0)) % 3600;
    }
    poll.join();
    EXPECT_TRUE(sound) << "after " << rebuilds << " rebuilds";
    h.Rebuild(silos, 1);
    EXPECT_EQ(h.TotalPolls(), static_cast<size_t>(kPolls));
    EXPECT_GT(rebuilds, 0);
}
