// The temperature protocol ("Протокол температур"): one line per silo of the
// board with the temperature of each sensor at the shown poll, in three
// variants (all silos with a value, the silos over the maximum temperature,
// the values inside a range), in one or two columns.
//
// The object keeps its two templates and data sets for the whole run: the
// sensor columns made or removed for one sensor count stay until the count
// changes. Main thread; build only while no poll runs.
#pragma once

#include <cstdint>
#include <optional>

#include "common/datetime.h"
#include "report/reportparts.h"

namespace silotherm::report {

struct TProtocolRequest {
    bool ErrorsOnly = false;
    int Minimum = 0;  // both 0: no range
    int Maximum = 0;
    // The focused history entry: the poll's key and time. None: no poll was
    // chosen (the build fails with "Не выбрано время опроса").
    std::optional<int64_t> PollKey;
    TDateTime PollTime = 0;
    // The heading's time when the operator typed one (manual report time).
    std::optional<TDateTime> HeadingTime;
};

class TProtocolReport {
public:
    TProtocolReport();

    // Builds the protocol. Throws Exception("Не выбрано время опроса")
    // without a poll.
    TPreparedReport Build(const TReportContext& ctx, const TProtocolRequest& request);

    // Two-column mode: the flag set and fewer than 7 sensors.
    static bool TwoColumnMode(const AppSettings& settings, int sensors);

    TReportTemplate& SingleTemplate() { return single_; }
    TReportTemplate& TwoColumnTemplate() { return double_; }
    const TRecordSet& SingleData() const { return singleData_; }
    const TRecordSet& TwoColumnData() const { return doubleData_; }
    // The data set of the last build (one or two columns).
    const TRecordSet& LastData() const { return lastTwoColumn_ ? doubleData_ : singleData_; }

private:
    TReportTemplate single_;
    TReportTemplate double_;
    TRecordSet singleData_;
    TRecordSet doubleData_;
    bool lastTwoColumn_ = false;
};

// "Протокол температур на dd.mm.yy hh:nn:ss".
std::string ProtocolHeading(TDateTime t);

// The column layout: silo name and address columns from x0, then n sensor
// columns sharing what is left of the printable width P (two-column mode:
// half of it per half; `right` lays out the half with suffix 2).
void LayoutProtocolColumns(TReportTemplate& tpl, int n, int printableWidth, bool twoColumn, bool right);

}  // namespace silotherm::report
