// A small site for the web tests: one building of 2 x 3 silos with 6 sensors
// each, two days of hourly polls, and the snapshot the server reads.
#pragma once

#include <memory>
#include <vector>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/history.h"
#include "plant/mb.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/sitesnapshot.h"
#include "settings/notifications.h"

namespace webtest {

using namespace silotherm;

inline constexpr int kPolls = 48;

// The value of sensor n of silo (u, k) at poll h: distinct everywhere, so a
// value shown at the wrong place or time is caught.
inline double FixtureValue(int u, int k, int n, int h) { return 10 + u * 5 + k + n * 0.1 + h * 0.01; }

inline TDateTime FixturePollTime(int h) { return EncodeDateTime(2026, 3, 1, 0, 0, 0, 0) + h / 24.0; }

struct WebSite {
    std::shared_ptr<THardConfig> plant = std::make_shared<THardConfig>(2, 3, 6);
    TSiloBoard board{*plant};
    SeriesSettings series;
    NotificationSettings notify;
    web::SnapshotStore store;

    WebSite() {
        board.CreateBins(1);
        TSiloBin& bin = *board.BinAt(0);
        bin.Caption = "Силкорпус <1>";
        bin.Resize(2, 3);
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 3; ++k) {
                TSilos* silo = plant->UnitAt(u)->SilosAt(k);
                silo->SilosName = std::to_string(u + 1) + "0" + std::to_string(k + 1);
                bin.PlaceSilo(u, k, silo);
                for (int n = 0; n < 6; ++n) {
                    TTIT& t = *silo->SensorAt(n);
                    t.Off = 53.0;
                    std::vector<TTITPoint> points;
                    for (int h = 0; h < kPolls; ++h) points.emplace_back(FixturePollTime(h), FixtureValue(u, k, n, h));
                    // Sensor 3 of silo 1 had no value at the newest poll.
                    if (u == 0 && k == 0 && n == 2) points.back().Value = kNoValue;
                    t.LoadPoints(points, series);
                }
            }
        Publish();
    }

    void Publish() {
        THistoryIndex history;
        web::ShowNewestPoll(*plant, board, series, history);
        store.Publish(web::BuildSnapshot(plant, board, series, notify, nullptr, history));
    }
};

}  // namespace webtest
