// The active alarms' life: raised by a poll, acknowledged, raised again when
// worse, cleared after N normal polls; the events a mailer hooks into; the
// file that carries them over a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "alarms/activealarms.h"
#include "alarms/alarmfeed.h"
#include "alarms/alarmsfile.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "polling/alarms.h"
#include "settings/notifications.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// A fixed start moment for every test; all times below are offsets from it.
const TDateTime kT0 = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0);
// TDateTime counts in days, so one minute is 1/1440 of a day: At(30) is kT0 plus 0.0208 days, half
// an hour later.
TDateTime At(int minutes) { return kT0 + minutes / 1440.0; }

// A small plant fed as a poll feeds the model: values per sensor, the alarm
// summary of them, and the settings' watched kinds.
class AlarmFeed : public ::testing::Test {
public:
    // Poll reads its four values by position across the first unit's silos and their sensors. The
    // plant here must therefore give that unit four sensors in all, or values.at throws.
    AlarmFeed() : plant(1, 2, 2) {
        // With MaxT 30 and CheckT1 25, a value of 31 passes both limits. One hot sensor therefore
        // raises two alarms, kinds MaxT and CheckT1, which the tests below expect as a pair.
        series.MaxT = 30;
        series.CheckT1 = 25;
        // Kinds is indexed by kind number minus one. The first field says whether the kind is
        // watched and the second gives its level. MaxT and CheckT1 raise at level 1, a line break
        // at level 2.
        notify.Kinds[notify::kMaxT - 1] = {true, 1, false};
        notify.Kinds[notify::kBreak - 1] = {true, 2, false};
        notify.Kinds[notify::kCheckT1 - 1] = {true, 1, false};
        for (const auto& s : plant.Units()[0]->Silos()) {
            silos.push_back(s.get());
            for (const auto& t : s->Sensors()) t->Off = 100;  // set up
        }
    }
    // Values of silo 1 sensors 1, 2, silo 2 sensors 1, 2.
    std::vector<TAlarmEvent> Poll(std::vector<double> values, int minutes) {
        // k walks the values in silo order, then sensor order. The order must match the plant's
        // own iteration, or values land on the wrong sensor.
        size_t k = 0;
        for (TSilos* s : silos)
            for (const auto& t : s->Sensors()) {
                // Each poll replaces the sensor's readings with a single archive reading, so only
                // the value of this poll is summarised.
                t->ClearReadings();
                t->AddArchiveReading(values.at(k++), 0, true, series);
            }
        // The summary covers exactly the silos passed in. Passing all of them is what makes a
        // normal value count toward clearing (see WhatCountsAsANormalPoll).
        return UpdateAlarmsAfterPoll(alarms, SummariseAlarms(silos, series), silos, notify, At(minutes));
    }

    THardConfig plant;
    std::vector<TSilos*> silos;
    SeriesSettings series;
    NotificationSettings notify;
    // The model under test; it keeps its state across the polls of one test, and gtest builds a
    // fresh fixture for each test.
    TActiveAlarms alarms;
};

// Reduces events to their kinds so that a whole sequence can be compared in one assertion.
std::vector<TAlarmEventKind> Kinds(const std::vector<TAlarmEvent>& events) {
    std::vector<TAlarmEventKind> out;
    for (const TAlarmEvent& e : events) out.push_back(e.Kind);
    return out;
}

using K = TAlarmEventKind;

}  // namespace

TEST_F(AlarmFeed, RaiseAcknowledgeWorsenReraiseAndClearAfterTwoNormalPolls) {
    std::vector<TAlarmEvent> heard;
    // The listener must hear every event, including those returned by Acknowledge, in the order
    // they happen; this is checked near the end of the test.
    alarms.AddListener([&](const TAlarmEvent& e) { heard.push_back(e); });

    // Sensor 2 of silo 1 above "Тмах" (kind 3) and set-point 1 (kind 5).
    auto events = Poll({20, 31, 20, 20}, 0);
    // The MaxT alarm comes first and the CheckT1 alarm second, in that order, so events[0] is
    // taken as the MaxT alarm.
    ASSERT_EQ(Kinds(events), (std::vector<K>{K::Raised, K::Raised}));
    const TActiveAlarm maxT = events[0].Alarm;
    EXPECT_EQ(maxT.Key.Kind, notify::kMaxT);
    // Sensor indices are zero-based: the second sensor of the silo has index 1.
    EXPECT_EQ(maxT.Key.Sensor, 1);
    EXPECT_EQ(maxT.SilosName, "1-1");
    EXPECT_EQ(maxT.Level, 1);
    EXPECT_EQ(maxT.FirstSeen, At(0));
    EXPECT_EQ(events[1].Alarm.Key.Kind, notify::kCheckT1);
    // The first silo counts as unacknowledged while any of its alarms awaits acknowledgement; the
    // second silo has no alarms at all.
    EXPECT_TRUE(alarms.SilosUnacknowledged(0, 0));
    EXPECT_FALSE(alarms.SilosUnacknowledged(0, 1));

    // Acknowledge returns the Acknowledged event itself, carrying the user and the comment.
    const TAlarmEvent ack = alarms.Acknowledge(maxT.Id, "Иванов", "проветрим", At(5));
    EXPECT_EQ(ack.Kind, K::Acknowledged);
    EXPECT_EQ(ack.Alarm.AckUser, "Иванов");
    EXPECT_EQ(ack.Alarm.AckComment, "проветрим");
    alarms.Acknowledge(events[1].Alarm.Id, "Иванов", "", At(5));
    EXPECT_FALSE(alarms.SilosUnacknowledged(0, 0));

    // Warmer by less than the step: stays acknowledged; the value follows.
    EXPECT_TRUE(Poll({20, 32.5, 20, 20}, 30).empty());
    EXPECT_EQ(alarms.Find(maxT.Id)->LastValue, 32.5);
    EXPECT_TRUE(alarms.Find(maxT.Id)->Acknowledged);

    // Warmer by more than the step (2 °C) than at the acknowledgement.
    events = Poll({20, 33.5, 20, 20}, 60);
    ASSERT_EQ(Kinds(events), (std::vector<K>{K::Reraised, K::Reraised}));
    EXPECT_FALSE(events[0].Alarm.Acknowledged);
    EXPECT_TRUE(events[0].Alarm.AckUser.empty());
    EXPECT_EQ(events[0].Alarm.Raises, 2);
    EXPECT_EQ(events[0].Alarm.RaisedAt, At(60));
    EXPECT_EQ(events[0].Alarm.FirstSeen, At(0));
    EXPECT_EQ(events[0].Alarm.WorstValue, 33.5);

    // A line break is another kind at level 2; the old alarms stay as the
    // sensor is not normal.
    events = Poll({20, 80, 20, 20}, 90);
    ASSERT_EQ(Kinds(events), (std::vector<K>{K::Raised}));
    EXPECT_EQ(events[0].Alarm.Level, 2);
    EXPECT_TRUE(alarms.UnacknowledgedLevel2());
    EXPECT_EQ(alarms.ActiveCount(), 3u);

    // Normal again: the first normal poll clears nothing, the second all.
    EXPECT_TRUE(Poll({20, 20, 20, 20}, 120).empty());
    events = Poll({20, 20, 20, 20}, 150);
    ASSERT_EQ(Kinds(events), (std::vector<K>{K::Cleared, K::Cleared, K::Cleared}));
    for (const TAlarmEvent& e : events) {
        EXPECT_TRUE(e.Alarm.Cleared);
        EXPECT_EQ(e.Alarm.ClearedAt, At(150));
    }
    EXPECT_EQ(alarms.ActiveCount(), 0u);
    EXPECT_FALSE(alarms.UnacknowledgedLevel2());
    // Alarms(true) still lists the cleared alarms, while ActiveCount leaves them out.
    EXPECT_EQ(alarms.Alarms(true).size(), 3u);

    // The listener heard every event in order.
    std::vector<K> all;
    for (const TAlarmEvent& e : heard) all.push_back(e.Kind);
    EXPECT_EQ(all, (std::vector<K>{K::Raised, K::Raised, K::Acknowledged, K::Acknowledged, K::Reraised, K::Reraised,
                                   K::Raised, K::Cleared, K::Cleared, K::Cleared}));

    // The sensor in alarm again: a new alarm with a new id.
    events = Poll({20, 31, 20, 20}, 180);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_GT(events[0].Alarm.Id, maxT.Id + 2);
}

TEST_F(AlarmFeed, WhatCountsAsANormalPoll) {
    // Three normal polls are now needed to clear an alarm, and the step stays at 2.
    alarms.SetOptions({.ReraiseStep = 2, .ClearAfterPolls = 3});
    ASSERT_EQ(Poll({31, 20, 20, 20}, 0).size(), 2u);  // kinds 3 and 5 on silo 1 sensor 1
    // No answer, a normal poll of other silos only, and a normal value in a
    // poll that did not reach it: none of them counts.
    EXPECT_TRUE(Poll({-999, 20, 20, 20}, 10).empty());
    // Silo 1 now reads normal, but the poll below summarises silo 2 only. A value that the poll
    // did not cover therefore adds nothing to NormalPolls.
    for (const auto& t : silos[0]->Sensors()) {
        t->ClearReadings();
        t->AddArchiveReading(20, 0, true, series);
    }
    EXPECT_TRUE(UpdateAlarmsAfterPoll(alarms, SummariseAlarms({silos[1]}, series), {silos[1]}, notify, At(20)).empty());
    EXPECT_EQ(alarms.Find(1)->NormalPolls, 0);
    // A poll with the sensor back in alarm starts the count again.
    EXPECT_TRUE(Poll({20, 20, 20, 20}, 30).empty());
    EXPECT_TRUE(Poll({31, 20, 20, 20}, 40).empty());
    EXPECT_TRUE(Poll({20, 20, 20, 20}, 50).empty());
    EXPECT_TRUE(Poll({20, 20, 20, 20}, 60).empty());
    EXPECT_EQ(Poll({20, 20, 20, 20}, 70).size(), 2u);
}

TEST_F(AlarmFeed, OnlyWatchedKindsOfLevelOneOrTwoRaise) {
    // A kind that is watched but set to level 0 never raises, and a kind that is not watched never
    // raises at any level.
    notify.Kinds[notify::kMaxT - 1] = {true, 0, false};   // watched, level "Норма"
    notify.Kinds[notify::kCheckT1 - 1] = {false, 2, false};  // not watched
    EXPECT_TRUE(Poll({31, 20, 20, 20}, 0).empty());
    // Once kNoLocalUnit is watched, the -999 (no answer) on silo 1's second sensor raises a
    // level-2 alarm of that kind alone.
    notify.Kinds[notify::kNoLocalUnit - 1] = {true, 2, false};
    const auto events = Poll({20, -999, 20, 20}, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Alarm.Key.Kind, notify::kNoLocalUnit);
    EXPECT_EQ(events[0].Alarm.Level, 2);
}

TEST(ActiveAlarms, WhenAnAlarmIsRaisedAgain) {
    struct Case {
        const char* name;
        int kind;
        double first;
        bool acknowledge;
        int level;
        double then;
        bool reraised;
    };
    const Case cases[] = {
        {"acknowledged, warmer by the step exactly", notify::kMaxT, 31, true, 1, 33, false},
        {"acknowledged, warmer by more than the step", notify::kMaxT, 31, true, 1, 33.1, true},
        {"acknowledged, colder", notify::kMaxT, 40, true, 1, 31, false},
        {"acknowledged, a higher level", notify::kMaxT, 31, true, 2, 31, true},
        {"unacknowledged, much warmer: already in front of people", notify::kMaxT, 31, false, 1, 50, false},
        {"unacknowledged, a higher level", notify::kMaxT, 31, false, 2, 31, true},
        {"a short circuit gets worse downwards", notify::kShort, -40, true, 1, -42.5, true},
        {"a short circuit rising is no worse", notify::kShort, -40, true, 1, -37, false},
        {"no answer has no value to worsen", notify::kNoLocalUnit, -999, true, 1, -999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TActiveAlarms alarms;
        // Update takes the alarms the current poll found and the sensor addresses it read as
        // normal. The first alarm raised gets id 1.
        const TAlarmKey key{0, 0, 0, c.kind};
        alarms.Update({{key, "1-1", 1, c.first}}, {}, At(0));
        if (c.acknowledge) alarms.Acknowledge(1, "Admin", "", At(1));
        const auto events = alarms.Update({{key, "1-1", c.level, c.then}}, {}, At(2));
        // Going by the cases: the rise must exceed the step, not merely equal it (31 to 33 stays,
        // 31 to 33.1 re-raises). A higher level re-raises even an unacknowledged alarm. For a
        // short circuit, a drop counts as worse (−40 to −42.5 re-raises). A no-answer alarm has no
        // value that can worsen.
        EXPECT_EQ(!events.empty() && events[0].Kind == K::Reraised, c.reraised);
        EXPECT_EQ(alarms.Find(1)->Acknowledged, c.acknowledge && !c.reraised);
    }
}

TEST(ActiveAlarms, AcknowledgingWhatIsNoActiveAlarmFails) {
    TActiveAlarms alarms;
    const TAlarmKey key{0, 0, 0, notify::kMaxT};
    alarms.Update({{key, "1-1", 1, 31}}, {}, At(0));
    // Two normal updates clear the alarm at At(2), 10:02. Acknowledging it after that throws an
    // error that names the clearing time, and an id that never existed throws as well.
    alarms.Update({}, {{0, 0, 0}}, At(1));
    alarms.Update({}, {{0, 0, 0}}, At(2));
    try {
        alarms.Acknowledge(1, "Admin", "", At(3));
        FAIL();
    } catch (const EAlarmNotFound& e) {
        EXPECT_STREQ(e.what(), "Тревога 1 уже снята 13.12.2026 10:02:00");
    }
    EXPECT_THROW(alarms.Acknowledge(7, "Admin", "", At(3)), EAlarmNotFound);
}

// CheckOverdue reports an alarm whose raise is at least the given number of seconds old, once per
// raise. Here alarm a is raised at 0 and b at 20, with a limit of 1800 s, which is 30 minutes.
TEST(ActiveAlarms, OverdueOncePerRaise) {
    TActiveAlarms alarms;
    const TAlarmKey a{0, 0, 0, notify::kMaxT}, b{0, 1, 0, notify::kMaxT};
    alarms.Update({{a, "1-1", 1, 31}}, {}, At(0));
    alarms.Update({{b, "1-2", 1, 31}}, {}, At(20));
    // At minute 29 neither alarm is due. At minute 30 a is due, because the boundary counts. At 45
    // nothing is reported, since a was already reported and b is not yet due. At 50, b becomes due
    // (20 + 30).
    EXPECT_TRUE(alarms.CheckOverdue(At(29), 30 * 60).empty());
    auto events = alarms.CheckOverdue(At(30), 30 * 60);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Kind, K::Overdue);
    EXPECT_EQ(events[0].Alarm.Key, a);
    EXPECT_TRUE(alarms.CheckOverdue(At(45), 30 * 60).empty());  // a sent, b not yet
    EXPECT_EQ(alarms.CheckOverdue(At(50), 30 * 60).size(), 1u);
    // Acknowledged and raised again: overdue once more after the re-raise.
    alarms.Acknowledge(1, "Admin", "", At(60));
    // The re-raise at minute 70 restarts the overdue clock, so the alarm falls due at 100 and not
    // at 99.
    alarms.Update({{a, "1-1", 2, 31}}, {}, At(70));
    EXPECT_TRUE(alarms.CheckOverdue(At(99), 30 * 60).empty());
    EXPECT_EQ(alarms.CheckOverdue(At(100), 30 * 60).size(), 1u);
}

TEST(AlarmsFile, AlarmsSurviveARestart) {
    testutil::TempDir dir;
    const std::string path = AlarmsFilePath(dir.path());
    TActiveAlarms before;
    // The silo name holds a tab, quotes and a backslash, and the comment below holds a newline and
    // a tab. All of them must come back intact from the file.
    before.Update({{{0, 0, 1, notify::kMaxT}, "Силос\t«A»\\1", 1, 31.25},
                   {{3, 7, 2, notify::kBreak}, "2-8", 2, 80},
                   {{3, 7, 3, notify::kShort}, "2-8", 2, -40.5}},
                  {}, At(0));
    // Id 2 is the level-2 break. Acknowledging it, and clearing the short circuit, leaves no
    // unacknowledged level-2 alarm after loading.
    before.Acknowledge(2, "Петров", "строка 1\nстрока 2\tс табуляцией", At(3));
    before.Update({}, {{3, 7, 3}}, At(4));
    before.Update({}, {{3, 7, 3}}, At(5));  // the short circuit clears
    SaveAlarmsFile(path, before);

    TActiveAlarms after;
    std::vector<std::string> red;
    LoadAlarmsFile(path, after, red);
    EXPECT_TRUE(red.empty());
    const auto x = before.Alarms(true), y = after.Alarms(true);
    ASSERT_EQ(y.size(), 3u);
    for (size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(y[i].Id, x[i].Id);
        EXPECT_EQ(y[i].Key, x[i].Key);
        EXPECT_EQ(y[i].SilosName, x[i].SilosName);
        EXPECT_EQ(y[i].Level, x[i].Level);
        EXPECT_EQ(y[i].LastValue, x[i].LastValue);
        // Times are compared as Unix seconds rather than as day fractions.
        EXPECT_EQ(DateTimeToUnix(y[i].FirstSeen), DateTimeToUnix(x[i].FirstSeen));
        EXPECT_EQ(y[i].Acknowledged, x[i].Acknowledged);
        EXPECT_EQ(y[i].AckUser, x[i].AckUser);
        EXPECT_EQ(y[i].AckComment, x[i].AckComment);
        EXPECT_EQ(y[i].NormalPolls, x[i].NormalPolls);
        EXPECT_EQ(y[i].Cleared, x[i].Cleared);
        EXPECT_EQ(DateTimeToUnix(y[i].ClearedAt), DateTimeToUnix(x[i].ClearedAt));
    }
    EXPECT_EQ(after.ActiveCount(), 2u);
    EXPECT_TRUE(after.UnacknowledgedLevel2() == false);  // the break was acknowledged
    // Clearing goes on where it was, and new ids follow the old ones.
    EXPECT_EQ(after.Update({}, {{0, 0, 1}}, At(6)).size(), 0u);
    EXPECT_EQ(after.Update({}, {{0, 0, 1}}, At(7)).size(), 1u);
    const auto raised = after.Update({{{0, 0, 0, notify::kMaxT}, "1-1", 1, 31}}, {}, At(8));
    EXPECT_EQ(raised.at(0).Alarm.Id, 4);
}

TEST(AlarmsFile, ADamagedFileIsKeptAndIdsGoOn) {
    testutil::TempDir dir;
    const std::string path = AlarmsFilePath(dir.path());
    TActiveAlarms before;
    before.Update({{{0, 0, 1, notify::kMaxT}, "1-1", 1, 31}}, {}, At(0));
    std::string text = SerializeAlarms(before);
    // Puts a non-number in the place where the alarm's value 31 stands between tabs, so the
    // alarm's line in the file cannot be read.
    text.replace(text.find("\t31\t"), 4, "\tx\t");
    { std::ofstream(path, std::ios::binary) << text; }

    TActiveAlarms after;
    std::vector<std::string> red;
    // Loading must keep none of the damaged alarms. It reports a red line naming the second line
    // of the file, sets the file aside under an "alarms.damaged-" name, and still moves NextId
    // past the lost id 1.
    LoadAlarmsFile(path, after, red);
    EXPECT_EQ(after.ActiveCount(), 0u);
    ASSERT_FALSE(red.empty());
    EXPECT_NE(red[0].find("строка 2 не читается"), std::string::npos) << red[0];
    size_t kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        kept += e.path().filename().string().find("alarms.damaged-") == 0;
    EXPECT_EQ(kept, 1u);
    EXPECT_EQ(after.NextId(), 2);
}
