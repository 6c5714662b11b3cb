// The temperature graph of one silo on a chart: one step line per sensor
// over a time range, the date-time axis, the "T°" axis and the title. The
// screen's graph and the printed or saved one are each a TGraphPlot over
// their own chart: the screen draws what its pixel columns can show, the
// printer every point.
//
// Values beyond the sensors' limits (a broken line above 70, a short circuit
// or no value below -36) tell nothing about the grain: the automatic axis
// leaves them out, and they are drawn as markers on the axis' edge (a
// triangle up at the top for a break, down at the bottom for the rest), so
// the real temperatures keep a readable scale. A line of a single point has
// nothing to join: it shows as a marker.
//
// Main thread. The plot reads the silo's series through views while it
// redraws and keeps nothing of them; the window clears the silo (SetSilo with
// none) before the plant goes away.
#pragma once

#include <QList>
#include <QPointF>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/graphdata.h"
#include "views/chartclock.h"

class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace silotherm {

class TSilos;
struct AppSettings;

class TGraphPlot {
public:
    // Sensor lines the chart has from the start; more are made on demand.
    static constexpr int kInitialSeries = 6;

    // Fills `chart` (not owned) with the axes and the six first lines.
    TGraphPlot(QChart* chart, const AppSettings& settings);

    QChart* Chart() const { return chart_; }

    // Axis limits and the lines of sensor numbers 1..n from the settings; a
    // line is created for every sensor number the chart does not have yet.
    void ApplyGraphSettings(int sensorsPerSilos);
    // The sensor numbers the last ApplyGraphSettings was given (six before).
    int ActiveLines() const { return activeLines_; }
    // The silo to draw (none: an empty graph): the title, and the whole range
    // of its measurements as the visible range.
    void SetSilo(TSilos* silo);
    TSilos* Silo() const { return silo_; }
    // The measurements changed: the whole range is taken again; the visible
    // range follows it unless it was zoomed.
    void UpdateFullRange();

    // The visible time range, kept inside the whole range and at least a
    // minute wide.
    void SetRange(TDateTime from, TDateTime to);
    void ResetRange();
    TDateTime From() const { return from_; }
    TDateTime To() const { return to_; }
    TDateTime FullFrom() const { return fullFrom_; }
    TDateTime FullTo() const { return fullTo_; }
    bool Zoomed() const { return zoomed_; }

    // Fills the lines for the visible range: with columns > 0 decimated for a
    // plot that many pixels wide, otherwise every point (the printer).
    void Redraw(int columns);

    int SeriesCount() const { return static_cast<int>(lines_.size()); }
    QLineSeries* Line(int i) const { return lines_[static_cast<size_t>(i)].line; }
    QLineSeries* Marks(int i) const { return lines_[static_cast<size_t>(i)].marks; }
    // The markers of a line's points beyond the limits, on the top edge
    // (breaks) and on the bottom edge (short circuits, no value).
    QLineSeries* OverMarks(int i) const { return lines_[static_cast<size_t>(i)].over; }
    QLineSeries* UnderMarks(int i) const { return lines_[static_cast<size_t>(i)].under; }

    // A point beyond the limits as the last redraw placed it on an edge.
    struct EdgePoint {
        QPointF at;        // chart value coordinates (milliseconds, degrees)
        TDateTime time;    // the measurement's time
        double value;      // as measured
    };
    const std::vector<EdgePoint>& EdgePoints() const { return edges_; }
    // What the read-out says for a point beyond the limits: "Обрыв", "КЗ",
    // or the value itself for a point without a value.
    static std::string EdgeText(double value, int tempDigits);
    QDateTimeAxis* TimeAxis() const { return timeAxis_; }
    QValueAxis* TemperatureAxis() const { return tempAxis_; }
    const TChartClock& Clock() const { return clock_; }

    // "Температура силоса <name>", or "Температура силоса" with no silo.
    static QString TitleFor(const TSilos* silo);

private:
    struct SensorLine {
        QLineSeries* line = nullptr;   // the step line, with its legend entry
        QLineSeries* marks = nullptr;  // the measured points, when shown
        QLineSeries* over = nullptr;   // breaks on the top edge
        QLineSeries* under = nullptr;  // short circuits and no value on the bottom edge
        bool showPoints = false;
        int half = 0;  // a marker reaches this far to each side of its place
        int edgeHalf = 0;  // the same for the markers on the edges
    };
    void AddLine();
    void StyleLine(int i);
    void ApplyTemperatureAxis(double lo, double hi);
    // Moves the axis to [lo, hi] with labels `step` apart such that no
    // state on the way has more ticks than either end: laying out a tick
    // costs, and a wide range with a fine step is hundreds of thousands.
    void SetTemperatureAxis(double lo, double hi, double step);
    double TickStepFor(double range) const;
    void UpdateTimeAxis();

    QChart* chart_;
    const AppSettings& settings_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* tempAxis_;
    std::vector<SensorLine> lines_;
    int activeLines_ = kInitialSeries;
    TSilos* silo_ = nullptr;
    TDateTime fullFrom_ = 0, fullTo_ = 1, from_ = 0, to_ = 1;
    bool zoomed_ = false;
    TChartClock clock_;
    // Reused between redraws.
    std::vector<std::vector<TChartPoint>> shown_;  // per line, as decimated
    std::vector<TChartPoint> placed_, steps_;
    QList<QPointF> buffer_, overBuffer_, underBuffer_;
    std::vector<EdgePoint> edges_;
};

}  // namespace silotherm
