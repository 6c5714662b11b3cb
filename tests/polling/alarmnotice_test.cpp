// The desktop notice of a poll that raised the alarm level.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "polling/alarmnotice.h"

using namespace silotherm;

namespace {

// Unit, silos and sensor are zero-based indices. The notice prints the unit and silo from 1, so
// unit 1, silos 6 appears as "(2:7)", while the sensor number is printed as stored.
TAlarmHit SensorHit(const char* silo, int unit, int silos, int sensor) {
    TAlarmHit h;
    h.SilosName = silo;
    h.Unit = unit;
    h.Silos = silos;
    h.Sensor = sensor;
    return h;
}

// Kind 2 at level 1 in silo "101"; kind 5 at level 2 first in "207", then in
// "103"; kind 8 at level 2 in "305"; kind 9 unwatched at level 2; kind 1 with
// its cause.
TEST(AlarmNotice, NamesTheWorstKindAndItsFirstSiloWhenTheLevelRose) {
    TAlarmSummary summary;
    // Hits is indexed by kind - 1, so Hits[1] holds kind 2 and Hits[4] holds kind 5.
    summary.Hits[1] = {SensorHit("101", 0, 0, 1)};
    summary.Hits[4] = {SensorHit("207", 1, 6, 3), SensorHit("103", 0, 2, 0)};
    summary.Hits[7] = {SensorHit("305", 2, 4, 2)};
    summary.Hits[8] = {SensorHit("408", 3, 7, 0)};
    TAlarmHit failure;
    failure.Cause = TPollFailure::UnitNotSwitched;
    failure.Text = "Местный блок №3 не включен";
    NotificationSettings notify;
    // Kinds is also indexed by kind - 1; the first field marks the kind as watched and the second
    // gives the level it raises.
    notify.Kinds[1] = {true, 1, false};
    notify.Kinds[4] = {true, 2, false};
    notify.Kinds[7] = {true, 2, false};
    notify.Kinds[8] = {false, 2, false};

    const struct {
        const char* name;
        std::vector<int> occurred;  // kinds with hits; empty: all of the above
        int previous;
        std::optional<int> kind;
        const char* title;
        const char* body;
    } cases[] = {
        {"error after a quiet poll", {}, 0, 5, "Ошибка", "Превышена уставка №1\nСилос 207 (2:7) ТИТ №3"},
        {"error after a warning", {}, 1, 5, "Ошибка", nullptr},
        {"error again", {}, 2, std::nullopt, nullptr, nullptr},
        {"warning after a quiet poll", {2}, 0, 2, "Предупреждение",
         "Нет ответа от местного блока Л4-17Н\nСилос 101 (1:1) ТИТ №1"},
        {"warning after an error", {2}, 2, std::nullopt, nullptr, nullptr},
        {"only an unwatched kind", {9}, 0, std::nullopt, nullptr, nullptr},
        {"the line break alone", {8, 9}, 1, 8, "Ошибка", "Состояние \"Обрыв\"\nСилос 305 (3:5) ТИТ №2"},
        {"kind 1 names its cause", {1, 2}, 0, 1, "Ошибка",
         "Нет ответа от коммутатора КР5\nКоммутатор не ответил - Местный блок №3 не включен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAlarmSummary s = summary;
        NotificationSettings n = notify;
        // A non-empty list keeps only the hits of the kinds it names. The base summary has no kind
        // 1, so when kind 1 is named it gets the failure hit and is watched at level 2.
        if (!c.occurred.empty()) {
            for (int kind = 1; kind <= kNotificationKindCount; ++kind)
                if (std::find(c.occurred.begin(), c.occurred.end(), kind) == c.occurred.end())
                    s.Hits[static_cast<size_t>(kind - 1)].clear();
            if (std::find(c.occurred.begin(), c.occurred.end(), 1) != c.occurred.end()) {
                s.Hits[0] = {failure};
                n.Kinds[0] = {true, 2, false};
            }
        }
        // A notice comes only when this summary's level exceeds previous: "error again" (level 2
        // after 2) and "warning after an error" give none. Kinds 5 and 8 both reach level 2, and
        // kind 5 is chosen with its first hit "207", not "103".
        const auto notice = RaisedAlarmNotice(s, n, c.previous);
        ASSERT_EQ(notice.has_value(), c.kind.has_value());
        if (!notice) continue;
        EXPECT_EQ(notice->Kind, *c.kind);
        EXPECT_EQ(notice->Title, c.title);
        // A null body means that case checks only the kind and the title.
        if (c.body) {
            EXPECT_EQ(notice->Body, c.body);
        }
    }
    // An empty summary raises nothing; the base summary reaches level 2 through kinds 5 and 8.
    EXPECT_EQ(RaisedAlarmLevel(TAlarmSummary{}, notify), 0);
    EXPECT_EQ(RaisedAlarmLevel(summary, notify), 2);
}

}  // namespace
