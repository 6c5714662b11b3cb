// Plants with stored polls for the tests of the detail, history and graph
// views, built without a poll.
#pragma once

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"

namespace viewsfixture {

using namespace silotherm;

inline TDateTime At(int month, int day, int hour, int minute = 0) {
    return EncodeDateTime(2025, month, day, hour, minute, 0, 0);
}

// Every sensor of the plant set up (Off not 0) and in use.
inline void SetUp(THardConfig& plant) {
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos())
            for (const auto& t : s->Sensors()) t->Off = 100;
}

inline void SetPoints(TTIT& tit, const std::vector<std::pair<TDateTime, double>>& points,
                      const SeriesSettings& s = {}) {
    std::vector<TTITPoint> p;
    for (auto [t, v] : points) p.emplace_back(t, v);
    tit.LoadPoints(p, s);
}

// Hourly points from `from` on, warming slowly with a daily swing; sensor k
// a little warmer than sensor k - 1.
inline void SetHourly(TTIT& tit, TDateTime from, int hours, double base) {
    std::vector<std::pair<TDateTime, double>> p;
    p.reserve(static_cast<size_t>(hours));
    for (int h = 0; h < hours; ++h)
        p.emplace_back(from + h / 24.0, base + tit.No * 0.8 + h * 0.004 + 1.5 * std::sin(h * 2 * M_PI / 24));
    SetPoints(tit, p);
}

// One building of `rows` x `cols` holding the plant's silos in order.
inline std::unique_ptr<TSiloBoard> BoardWithAllSilos(THardConfig& plant, int rows, int cols) {
    auto board = std::make_unique<TSiloBoard>(plant);
    board->CreateBins(1);
    TSiloBin* bin = board->BinAt(0);
    bin->Resize(rows, cols);
    int i = 0;
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos()) {
            if (i < rows * cols) bin->PlaceSilo(i / cols, i % cols, s.get());
            ++i;
        }
    return board;
}

}  // namespace viewsfixture
