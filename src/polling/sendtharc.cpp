#include "polling/sendtharc.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/msgline.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"

namespace silotherm {

namespace {

// The bar runs round while blocks come; the archive's size is not known.
constexpr int kArchiveProgressCycle = 50;
// Record numbers travel in 16 bits: the archive holds no more.
constexpr uint32_t kLastRecordNumber = 0xFFFF;
constexpr int kTemperaturesPerRecord = 6;

uint64_t AddressKey(uint32_t unit, uint32_t silos) { return (uint64_t{unit} << 32) | silos; }

}  // namespace

TSendTHArc::TSendTHArc(const TPollContext& context, IPollSink& sink) : TBaseSendTH(context, sink) {}

TSendTHArc::~TSendTHArc() { StopAndJoin(); }

void TSendTHArc::Execute() {
    BeginPoll();
    SetProgress(0, kArchiveProgressCycle);
    if (Silos().empty()) ReportNothingToPoll();
    silosByAddress_.clear();
    for (TSilos* s : Silos())
        silosByAddress_.emplace(AddressKey(static_cast<uint32_t>(s->UnitAddr()), static_cast<uint32_t>(s->No)), s);

    // A count of 0 (possible only by editing the settings file) would read
    // empty blocks at record 0 for ever.
    const uint8_t perRequest = std::max<uint8_t>(Settings().Timing.SilosPerArchiveRequest, 1);
    const uint8_t address = Settings().Timing.ArchiveControllerAddress;
    if (OpenLine()) {
        uint32_t first = 0;
        for (;;) {
            records_.clear();
            SetStatus("Выборка из ПИП архивного блока №" + std::to_string(first));
            try {
                Line().ReadArchive(static_cast<uint16_t>(first), address, records_, perRequest);
            } catch (const std::exception& e) {
                ShowProgress((ProgressPosition() + 1) % kArchiveProgressCycle, kArchiveProgressCycle);
                PostMsgLine(e.what(), msgcolour::kRed);
                // Only a lost line is an alarm: a controller that stops
                // answering ends the read-out as its archive's end would.
                if (Line().Gone()) RaiseCommutatorAlarm(TPollFailure::LineLost, -1, e.what());
                break;
            }
            ShowProgress((ProgressPosition() + 1) % kArchiveProgressCycle, kArchiveProgressCycle);
            first += perRequest;
            if (!records_.empty()) ApplyRecords();
            EvaluateAlarms();
            if (StopRequested() || records_.size() < perRequest || first > kLastRecordNumber) break;
        }
    }

    EvaluateAlarms();
    TaskbarProgressOff();
}

TSilos* TSendTHArc::FindRecordSilos(uint32_t unit, uint32_t silos) const {
    const auto it = silosByAddress_.find(AddressKey(unit, silos));
    return it == silosByAddress_.end() ? nullptr : it->second;
}

void TSendTHArc::ApplyRecords() {
    SetPollTime(0);
    const SeriesSettings& series = Settings().Series;
    char line[96];
    for (size_t h = 0; h < records_.size(); ++h) {
        const TArchRecord& r = records_[h];
        const uint32_t unit = r.UnitAddress();
        const uint32_t silosNo = r.SilosNumber();
        std::snprintf(line, sizeof line, "DT.No[%zu]=0x%8.8x (%u %u)", h, r.Id, unit, silosNo);
        PostMsgLine(line, msgcolour::kBlack);
        TSilos* silo = FindRecordSilos(unit, silosNo);
        if (!silo) continue;
        const std::string when = FormatDateTime("dd/mm/yy hh:mm:ss.zzz", r.Time);
        // A stamp's milliseconds would show in the history but not in the
        // data file, which keeps seconds: the points take the whole second.
        const TDateTime time = WholeSeconds(r.Time);
        const int count = std::min(silo->SensorCount(), kTemperaturesPerRecord);
        for (int j = 0; j < count; ++j) {
            TTIT& sensor = *silo->SensorAt(j);
            sensor.ClearReadings();
            sensor.AddArchiveReading(r.Temp[static_cast<size_t>(j)], time, true, series);
            sensor.StorePoint(sensor.LastTime.load(), series);
            std::snprintf(line, sizeof line, "#%d = %.3d ", j, int{r.Temp[static_cast<size_t>(j)]});
            PostMsgLine(line + when, msgcolour::kBlack);
        }
    }
}

}  // namespace silotherm
