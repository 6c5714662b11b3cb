// A small plant on a board for report tests: `units` x `silos` x `sensors`,
// every silo placed on one building in plant order (12 to a row), and one
// poll whose values each test sets per silo.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "report/protocolreport.h"
#include "settings/appsettings.h"

namespace silotherm::report::test {

using Values = std::vector<std::optional<double>>;

struct ReportRig {
    AppSettings settings;
    std::unique_ptr<THardConfig> plant;
    std::unique_ptr<TSiloBoard> board;
    TDateTime pollTime = EncodeDateTime(2024, 3, 5, 14, 30, 0, 0);

    ReportRig(int units, int silos, int sensors) { Rebuild(units, silos, sensors); }

    void Rebuild(int units, int silos, int sensors) {
        board.reset();
        plant = std::make_unique<THardConfig>(units, silos, sensors);
        board = std::make_unique<TSiloBoard>(*plant);
        board->CreateBins(1);
        TSiloBin& bin = *board->BinAt(0);
        bin.Caption = "СК 1";
        const int count = units * silos;
        const int cols = count < 12 ? count : 12;
        bin.Resize((count + cols - 1) / cols, cols);
        int k = 0;
        for (const auto& u : plant->Units())
            for (const auto& s : u->Silos()) {
                bin.PlaceSilo(k / cols, k % cols, s.get());
                ++k;
            }
        settings.Sort = ReportSort::None;
    }

    TSilos& Silo(int index) const {
        const int per = plant->SilosPerUnit();
        return *plant->UnitAt(index / per)->Silos()[index % per];
    }

    // One point at the poll time for each sensor given a value (a value of
    // none leaves the sensor without a point of that poll).
    void SetValues(int silo, const Values& values) {
        TSilos& s = Silo(silo);
        for (size_t i = 0; i < values.size() && i < static_cast<size_t>(s.SensorCount()); ++i) {
            std::vector<TTITPoint> points;
            if (values[i]) points.emplace_back(pollTime, *values[i]);
            s.Sensors()[i]->LoadPoints(points, settings.Series);
        }
    }

    TReportContext Ctx() const { return {plant.get(), board.get(), &settings}; }
    TProtocolRequest Request(bool errors = false, int min = 0, int max = 0) const {
        TProtocolRequest r;
        r.ErrorsOnly = errors;
        r.Minimum = min;
        r.Maximum = max;
        r.PollKey = DateTimeToUnix(pollTime);
        r.PollTime = pollTime;
        return r;
    }
};

// The texts of the boxes a field's value objects printed, record by record
// (data band boxes whose object printed the field, by x order).
inline std::vector<std::string> ColumnTexts(const TRecordSet& data, const std::string& field) {
    std::vector<std::string> out;
    const auto f = data.FindField(field);
    if (!f) return out;
    for (size_t r = 0; r < data.Count(); ++r) out.push_back(data.DisplayText(r, *f));
    return out;
}

}  // namespace silotherm::report::test
