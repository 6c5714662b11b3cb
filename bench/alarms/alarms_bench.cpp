// A plant of 144 units x 6 suspensions x 6 sensors (864 silos, 5184
// sensors): the active alarms' update after a poll with a tenth of the
// sensors in alarm, the same with their file saved, and the settings
// snapshot and comparison the window runs after every action (on the GUI
// thread, so it must stay far below a frame).
#include <benchmark/benchmark.h>

#include "alarms/activealarms.h"
#include "alarms/alarmsfile.h"
#include "alarms/settingsaudit.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/notifications.h"
#include "settings/users.h"

using namespace silotherm;

namespace {

constexpr int kUnits = 144, kSilos = 6, kSensors = 6;

// Every tenth sensor above "Тмах"; the rest normal.
void Observations(std::vector<TAlarmObservation>& seen, std::vector<TSensorRef>& normal, double value) {
    int n = 0;
    for (int u = 0; u < kUnits; ++u)
        for (int s = 0; s < kSilos; ++s)
            for (int t = 0; t < kSensors; ++t, ++n) {
                if (n % 10 == 0)
                    seen.push_back({{u, s, t, notify::kMaxT}, "силос", 1, value});
                else
                    normal.push_back({u, s, t});
            }
}

void BM_UpdateAfterPoll(benchmark::State& state) {
    std::vector<TAlarmObservation> seen;
    std::vector<TSensorRef> normal;
    Observations(seen, normal, 35);
    TActiveAlarms alarms;
    TDateTime t = 46000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(alarms.Update(seen, normal, t));
        t += 0.01;
    }
    state.counters["alarms"] = static_cast<double>(alarms.ActiveCount());
}
BENCHMARK(BM_UpdateAfterPoll)->Unit(benchmark::kMillisecond);

void BM_SerializeAlarms(benchmark::State& state) {
    std::vector<TAlarmObservation> seen;
    std::vector<TSensorRef> normal;
    Observations(seen, normal, 35);
    TActiveAlarms alarms;
    alarms.Update(seen, normal, 46000);
    for (auto _ : state) benchmark::DoNotOptimize(SerializeAlarms(alarms));
}
BENCHMARK(BM_SerializeAlarms)->Unit(benchmark::kMillisecond);

void BM_SettingsSnapshotAndCompare(benchmark::State& state) {
    THardConfig plant(kUnits, kSilos, kSensors);
    AppSettings settings;
    TUserList users;
    users.Add(TUser("оператор", false, ""));
    const TAuditSnapshot before = SettingsSnapshot(settings, &users, nullptr, &plant);
    for (auto _ : state) {
        const TAuditSnapshot now = SettingsSnapshot(settings, &users, nullptr, &plant);
        benchmark::DoNotOptimize(SettingsChanges(before, now, 46000, "Admin"));
    }
    state.counters["keys"] = static_cast<double>(before.size());
}
BENCHMARK(BM_SettingsSnapshotAndCompare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
