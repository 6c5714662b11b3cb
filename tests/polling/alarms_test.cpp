// The alarm walk with its alarm-log lines, the relay's choice and the
// complete alarm summary, on a small plant whose sensors are given values.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "polling/alarms.h"
#include "polltest.h"

using namespace silotherm;
using namespace polltest;

namespace {

// Replaces the readings with one archive reading at time 0, so the alarm checks see v as the
// sensor's value.
void SetValue(TTIT& t, double v, const SeriesSettings& s) {
    t.ClearReadings();
    t.AddArchiveReading(v, 0, true, s);
}

// The texts of the alarm log, without their time stamps.
std::vector<std::string> AlarmLogTexts(const std::string& log) {
    // Strips a trailing carriage return from CRLF lines, then everything up to the first ": ",
    // which is the time stamp. A line without ": " is kept whole.
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(": ");
        out.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return out;
}

// One unit of two silos ("1-1", "1-2") with two sensors each; values in the
// order silo 1 sensor 0, silo 1 sensor 1, silo 2 sensor 0, silo 2 sensor 1.
class AlarmPlant : public ::testing::Test {
public:
    // One unit, two silos and two sensors each, so each case gives four values.
    AlarmPlant() : rig(1, 2, 2) {}

    void SetValues(const std::vector<double>& values) {
        const std::vector<TSilos*> silos = rig.AllSilos();
        // Values are taken in silo order, then sensor order; at() throws if a case gives fewer
        // than four.
        size_t k = 0;
        for (TSilos* s : silos)
            for (const auto& t : s->Sensors()) SetValue(*t, values.at(k++), rig.settings.Series);
    }
    // k / 2 picks the silo and k % 2 the sensor, so At(3) is silo 1, sensor 1, the fourth value.
    TTIT& At(size_t k) { return rig.Sensor(0, static_cast<int>(k / 2), static_cast<int>(k % 2)); }

    PollRig rig;
};

TEST_F(AlarmPlant, WalkRaisesTheLevelAndWritesOneLinePerRaise) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> watched;  // kind, level
        std::vector<double> values;
        std::function<void(AppSettings&, AlarmPlant&)> setUp;
        int level;
        std::vector<std::string> lines;
    };
    // The expected texts show the default limits: Тмах above 30, a line break above 70 and a short
    // circuit below -36. In the first case the sensor at 80 jumps straight to level 2 and writes
    // one line, and the 35 of the next silo is never logged.
    const Case cases[] = {
        {"a line break ends the walk at level 2", {{3, 1}, {8, 2}}, {80, 20, 35, 20}, {}, 2,
         {"Обрыв линии - 1-1 ТИТ №0 val=80,000 > 70"}},
        {"a set-point of the same level as Тмах cannot raise any more", {{5, 1}, {3, 1}}, {35, 20, 20, 20},
         [](AppSettings& s, AlarmPlant&) { s.Series.CheckT1 = 25; }, 1,
         {"Превышение макс. Т - 1-1 ТИТ №0 val=35,000 > 30"}},
        {"nothing watched", {}, {80, -50, -999, 35}, {}, 0, {}},
        {"a sensor without answer at level 1", {{2, 1}}, {20, -999, 20, 20}, {}, 1,
         {"Нет ответа от местного блока Л4-17Н"}},
        {"a sensor without answer at level 0", {{2, 0}}, {20, -999, 20, 20}, {}, 0, {}},
        {"each step up writes, the first sensor that reaches it wins", {{3, 1}, {9, 2}}, {20, 35, -50, 80}, {}, 2,
         {"Превышение макс. Т - 1-1 ТИТ №1 val=35,000 > 30", "КЗ. Т - 1-2 ТИТ №0 val=-50,000 < -36"}},
        {"a set-point of 0 is not in use", {{5, 1}}, {50, 20, 20, 20}, {}, 0, {}},
        {"set-points 2 and 3", {{6, 1}, {7, 2}}, {22, 26, 20, 20},
         [](AppSettings& s, AlarmPlant&) {
             s.Series.CheckT2 = 20;
             s.Series.CheckT3 = 25;
         },
         2, {"Уставка 2 - 1-1 ТИТ №0 val=22,000 > 20", "Уставка 3 - 1-1 ТИТ №1 val=26,000 > 25"}},
        {"the rate of change", {{4, 2}}, {20, 20, 20, 20.5},
         [](AppSettings&, AlarmPlant& p) { p.At(3).SpeedAlarm.store(true); }, 2,
         {"Скорость изменения - 1-2 ТИТ №1 val=20,500 смотри speed.log"}},
        {"70 itself is neither too warm nor a break", {{3, 1}, {8, 2}}, {70, 20, 20, 20}, {}, 0, {}},
        {"a sensor out of use is skipped; the operator's silo name is used", {{8, 2}}, {80, 20, 20, 75},
         [](AppSettings&, AlarmPlant& p) {
             p.At(0).InUse = false;
             p.rig.Silo(0, 1).SilosName = "Силос Б";
         },
         2, {"Обрыв линии - Силос Б ТИТ №1 val=75,000 > 70"}},
    };
    // Each case starts from fresh settings, with every sensor in use and no speed alarm. It clears
    // the second silo's name so that the default "1-2" is printed. It removes overlay.log so that
    // the alarm log holds only this case's lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.settings = AppSettings{};
        for (auto [kind, level] : c.watched) Watch(rig.settings, kind, level);
        rig.ForEachSensor([](TTIT& t) { t.InUse = true; t.SpeedAlarm.store(false); });
        rig.Silo(0, 1).SilosName.clear();
        SetValues(c.values);
        if (c.setUp) c.setUp(rig.settings, *this);
        std::filesystem::remove(rig.dir.file("overlay.log"));

        int level = 0;
        // level is passed by reference and starts at 0 for each case; the expected level is what
        // the walk leaves in it.
        EvaluateAlarmLevel(rig.AllSilos(), rig.settings.Series, rig.settings.Notify, level);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(AlarmLogTexts(rig.AlarmLog()), c.lines);
    }
}

// A held or broken alarm log is reported once, and the alarm still reaches
// the indicator's level.
TEST_F(AlarmPlant, UnwritableAlarmLogDoesNotHideTheAlarm) {
    // A directory at the alarm log's path makes the file impossible to open. Here 35 and then 80
    // would write two lines, yet only one red line is expected, so the failure is reported once.
    std::filesystem::create_directory(rig.dir.file("overlay.log"));
    Watch(rig.settings, 3, 1);
    Watch(rig.settings, 8, 2);
    SetValues({35, 20, 80, 20});
    int level = 0;
    EvaluateAlarmLevel(rig.AllSilos(), rig.settings.Series, rig.settings.Notify, level);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
}

// The relay takes the first sensor in walk order whose kind has the relay flag, whatever the
// watched levels. So in "Тмах before a later break" the 35 of sensor 1 wins over the 80 of sensor
// 2, and no-answer readings never switch it.
TEST_F(AlarmPlant, RelayChoice) {
    struct Case {
        const char* name;
        std::vector<int> relayKinds;
        std::vector<double> values;
        int checkT1;
        int kind;  // 0: no pulse
        std::string text, prefix;
    };
    const Case cases[] = {
        {"no relay flag", {}, {80, -50, -999, 35}, 0, 0, "", ""},
        {"a line break", {8}, {35, 80, 20, 20}, 0, 8, "Обрыв линии - 1-1 ТИТ №1 val=80,000 > 70", "Обрыв линии "},
        {"the first sensor in order decides", {3, 9}, {-50, 35, 20, 20}, 0, 9, "КЗ. Т - 1-1 ТИТ №0 val=-50,000 < -36",
         "КЗ. Т "},
        {"Тмах before a later break", {3, 8}, {20, 35, 80, 20}, 0, 3,
         "Превышение макс. Т - 1-1 ТИТ №1 val=35,000 > 30", "Превышение макс. Т "},
        {"a set-point of 0 matches any value above 0 here", {5}, {10, 20, 20, 20}, 0, 5,
         "Уставка 1 - 1-1 ТИТ №0 val=10,000 > 0", "Уставка 1 "},
        {"no answer never switches the relay", {2}, {-999, -999, -999, -999}, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.settings = AppSettings{};
        rig.settings.Series.CheckT1 = c.checkT1;
        // The relay flag sits in the same kind - 1 slot that the notification levels use.
        for (int k : c.relayKinds) rig.settings.Notify.Kinds[static_cast<size_t>(k - 1)].Relay = true;
        SetValues(c.values);
        const auto choice = ChooseRelay(rig.AllSilos(), rig.settings.Series, rig.settings.Notify);
        ASSERT_EQ(choice.has_value(), c.kind != 0);
        if (!choice) continue;
        EXPECT_EQ(choice->Kind, c.kind);
        EXPECT_EQ(choice->Text, c.text);
        // The prefix is the text before the dash with its trailing space, e.g. "Обрыв линии - ..."
        // gives "Обрыв линии ".
        EXPECT_EQ(RelayTextPrefix(choice->Text), c.prefix);
    }
    // For kind 2 the relay text is the kind's name, a dash, the silo name and the sensor, with no
    // value part; At(1) is silo 0, sensor 1.
    EXPECT_EQ(AlarmRelayText(2, At(1), rig.settings.Series), "Нет ответа от местного блока Л4-17Н - 1-1 ТИТ №1");
}

// The rule the relay's choice and the notification dialog share: a set-point
// kind whose set-point is not in use matches every value above it.
TEST(RelayRule, SetPointKindsWithoutASetPointAreNeverQuiet) {
    // Kinds 5, 6 and 7 follow CheckT1, CheckT2 and CheckT3. The set-points 0 and -1 both count as
    // not in use, so kinds 5 and 7 are never quiet. Kind 6, with 20 in use, can be quiet. MaxT 0
    // does not make kind 3 never quiet, since only the set-point kinds are affected.
    SeriesSettings series;
    series.CheckT1 = 0;
    series.CheckT2 = 20;
    series.CheckT3 = -1;
    series.MaxT = 0;
    const struct {
        int kind;
        bool neverQuiet;
    } cases[] = {{5, true}, {6, false}, {7, true}, {3, false}, {8, false}, {9, false}, {2, false}, {0, false}};
    for (const auto& c : cases) EXPECT_EQ(RelayNeverQuiet(c.kind, series), c.neverQuiet) << c.kind;

    NotificationSettings notify;
    for (int kind : {3, 5, 6, 7}) notify.Kinds[static_cast<size_t>(kind - 1)].Relay = true;
    // Only kinds with the relay flag are listed; kind 6 is flagged but quiet, so it drops out.
    EXPECT_EQ(NeverQuietRelayKinds(notify, series), (std::vector<int>{5, 7}));
    // Kinds[4] is kind 5; once its relay is off, it leaves the list.
    notify.Kinds[4].Relay = false;
    EXPECT_EQ(NeverQuietRelayKinds(notify, series), (std::vector<int>{7}));
    EXPECT_EQ(NeverQuietRelayWarning(7, series),
              "Уставка 3 не задана (-1), а реле по ней включено: реле будет включаться при каждом опросе");
}

// Kind 1 is one kind with several causes: each entry of the summary names its
// own; a poll with nothing to poll says so first and never "Нарушений нет".
TEST(AlarmSummary, Kind1EntriesNameTheirCauseAndAnEmptyPollIsNoQuietPlant) {
    TAlarmSummary summary;
    const struct {
        TPollFailure cause;
        const char* text;
    } hits[] = {
        {TPollFailure::UnitNotSwitched, "Местный блок №2 не включен: Нет ответа"},
        {TPollFailure::LineLost, "Связь по порту COM7 потеряна, порт закрыт: Нет ответа"},
        {TPollFailure::PortNotOpened, "Порт COM7 не открыт: нет такого файла"},
        {TPollFailure::ProcedureRefused, "Ошибка в выражении"},
        {TPollFailure::PollError, "нехватка памяти"},
    };
    for (const auto& h : hits) {
        TAlarmHit hit;
        hit.Cause = h.cause;
        hit.Text = h.text;
        summary.Hits[0].push_back(hit);
    }
    NotificationSettings notify;
    notify.Kinds[0] = {true, 2, false};
    // The header counts all five entries and shows the watched level. Each entry is indented four
    // spaces and reads its cause's name, a dash, then its text; the procedure refusal and the poll
    // error keep their own texts.
    EXPECT_EQ(AlarmSummaryLines(summary, notify),
              (std::vector<std::string>{
                  "1. Нет ответа от коммутатора КР5: 5 (уровень 2)",
                  "    Коммутатор не ответил - Местный блок №2 не включен: Нет ответа",
                  "    Потеряна связь - Связь по порту COM7 потеряна, порт закрыт: Нет ответа",
                  "    Порт не открыт - Порт COM7 не открыт: нет такого файла",
                  "    Процедура расчета температуры не принята - Ошибка в выражении",
                  "    Опрос прерван ошибкой - нехватка памяти",
              }));
    // Any kind-1 hit makes the poll count as failed; NothingToPoll alone does as well.
    EXPECT_TRUE(summary.PollFailed());

    TAlarmSummary empty;
    EXPECT_FALSE(empty.PollFailed());
    empty.NothingToPoll = true;
    EXPECT_TRUE(empty.PollFailed());
    EXPECT_EQ(AlarmSummaryLines(empty, notify), std::vector<std::string>{"Нет силосов для опроса"});
}

// The log keeps the first alarm that raised the level; the summary lists
// every sensor of every kind, watched or not.
TEST(AlarmSummary, ListsEverySensorOfEveryKind) {
    // Ten silos: each sensor 0 reads 35 to 44, all above Тмах 30, and each sensor 1 reads 20. Then
    // silo 9's sensor 1 gets no answer and silo 8's sensor 1 is taken out of use at 90.
    PollRig rig(1, 10, 2);
    Watch(rig.settings, 3, 1);
    const SeriesSettings& s = rig.settings.Series;
    for (int silo = 0; silo < 10; ++silo) {
        SetValue(rig.Sensor(0, silo, 0), 35 + silo, s);
        SetValue(rig.Sensor(0, silo, 1), 20, s);
    }
    SetValue(rig.Sensor(0, 9, 1), -999, s);
    rig.Sensor(0, 8, 1).InUse = false;
    SetValue(rig.Sensor(0, 8, 1), 90, s);

    int level = 0;
    EvaluateAlarmLevel(rig.AllSilos(), s, rig.settings.Notify, level);
    // Only the first rise from 0 to 1, at silo 0, is logged; the nine later kind-3 sensors cannot
    // raise the level further.
    EXPECT_EQ(AlarmLogTexts(rig.AlarmLog()).size(), 1u);

    // SummariseAlarms takes no notification settings, so it gathers every kind whether it is
    // watched or not.
    const TAlarmSummary summary = SummariseAlarms(rig.AllSilos(), s);
    ASSERT_EQ(summary.Of(3).size(), 10u);
    for (int silo = 0; silo < 10; ++silo) {
        const TAlarmHit& h = summary.Of(3)[static_cast<size_t>(silo)];
        EXPECT_EQ(h.SilosName, "1-" + std::to_string(silo + 1));
        EXPECT_EQ(h.Silos, silo);
        EXPECT_EQ(h.Sensor, 0);
        EXPECT_EQ(h.Value, 35 + silo);
    }
    EXPECT_EQ(summary.Of(2).size(), 1u);
    EXPECT_FALSE(summary.Occurred(8));  // the sensor at 90 is out of use

    // MachineNotation prints values with a decimal point ("-999.000"), whereas the default prints
    // a comma ("80,000").
    const std::vector<std::string> lines = AlarmSummaryLines(summary, rig.settings.Notify, MachineNotation());
    // 13 lines: the kind-2 header with its one entry, then the kind-3 header with ten entries. The
    // out-of-use sensor adds nothing.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "2. Нет ответа от местного блока Л4-17Н: 1 (не контролируется)");
    EXPECT_EQ(lines[1], "    1-10 (1:10) ТИТ №1 val=-999.000");
    EXPECT_EQ(lines[2], "3. Превышена уставка \"Максимально допустимая температура\": 10 (уровень 1)");
    EXPECT_EQ(lines[3], "    1-1 (1:1) ТИТ №0 val=35.000");

    // An empty summary gives the single quiet-plant line; with NothingToPoll set it would not.
    EXPECT_EQ(AlarmSummaryLines(TAlarmSummary{}, rig.settings.Notify),
              std::vector<std::string>{"Нарушений нет"});
}

}  // namespace
