#include "views/graphplot.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "common/notation.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "views/qtcolor.h"

namespace silotherm {

namespace {

constexpr double kMinSpan = 1.0 / 1440;  // a minute
// Measurements that span less than this are shown with a margin around them.
constexpr double kShortSpan = 2.0 / 24;
constexpr double kMinMargin = 1.0 / 1440;
constexpr double kLoneMargin = 10.0 / 1440;
// The plot's height assumed before the chart is laid out (a hidden page).
constexpr double kUnlaidHeight = 300;

bool BeyondLimits(double value) { return value < kShortLimit || value > kBreakLimit; }

// A point of the given style (0 square, 1 circle, 2 triangle, 3 inverted
// triangle, 4 cross, 5 diagonal cross, 6 star), `half` pixels on each side of
// the point.
QImage MarkerImage(int style, int half, const QColor& colour) {
    const int size = 2 * half + 1;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    const double e = size - 0.5, m = size / 2.0;
    const QPointF top(m, 0.5), bottom(m, e), left(0.5, m), right(e, m);
    const QPointF tl(0.5, 0.5), tr(e, 0.5), bl(0.5, e), br(e, e);
    switch (style) {
    case 1:
        p.drawEllipse(QRectF(tl, br));
        break;
    case 2:
        p.drawPolygon(QPolygonF({top, br, bl}));
        break;
    case 3:
        p.drawPolygon(QPolygonF({tl, tr, bottom}));
        break;
    case 4:
        p.setPen(QPen(colour, 1.5));
        p.drawLine(top, bottom);
        p.drawLine(left, right);
        break;
    case 5:
        p.setPen(QPen(colour, 1.5));
        p.drawLine(tl, br);
        p.drawLine(tr, bl);
        break;
    case 6:
        p.setPen(QPen(colour, 1.5));
        p.drawLine(top, bottom);
        p.drawLine(left, right);
        p.drawLine(tl, br);
        p.drawLine(tr, bl);
        break;
    default:
        p.drawRect(QRectF(tl, br));
        break;
    }
    return image;
}

}  // namespace

TGraphPlot::TGraphPlot(QChart* chart, const AppSettings& settings) : chart_(chart), settings_(settings) {
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setTitle(TitleFor(nullptr));
    QFont title = chart_->titleFont();
    title.setBold(true);
    if (title.pointSizeF() > 0) title.setPointSizeF(title.pointSizeF() * 1.2);
    chart_->setTitleFont(title);
    chart_->legend()->setAlignment(Qt::AlignRight);

    timeAxis_ = new QDateTimeAxis;
    tempAxis_ = new QValueAxis;
    tempAxis_->setTitleText(QStringLiteral("T°"));
    tempAxis_->setTickType(QValueAxis::TicksDynamic);
    tempAxis_->setTickAnchor(0);
    tempAxis_->setTickInterval(1);
    tempAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(tempAxis_, Qt::AlignLeft);
    for (int i = 0; i < kInitialSeries; ++i) AddLine();
    SetSilo(nullptr);
}

QString TGraphPlot::TitleFor(const TSilos* silo) {
    return silo ? QStringLiteral("Температура силоса %1").arg(QString::fromStdString(silo->DisplayName()))
                : QStringLiteral("Температура силоса");
}

void TGraphPlot::AddLine() {
    // Every line draws as steps with its own legend entry, also the ones made
    // on demand: they show the same kind of measurement as the first six.
    SensorLine s;
    s.line = new QLineSeries;
    s.marks = new QLineSeries;
    s.over = new QLineSeries;
    s.under = new QLineSeries;
    s.line->setName(QStringLiteral("№ %1").arg(lines_.size() + 1));
    chart_->addSeries(s.line);
    for (QLineSeries* series : {s.marks, s.over, s.under}) {
        series->setPen(Qt::NoPen);
        chart_->addSeries(series);
    }
    for (QLineSeries* series : {s.line, s.marks, s.over, s.under}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(tempAxis_);
    }
    for (QLineSeries* series : {s.marks, s.over, s.under})
        for (QLegendMarker* m : chart_->legend()->markers(series)) m->setVisible(false);
    lines_.push_back(s);
    StyleLine(static_cast<int>(lines_.size()) - 1);
}

void TGraphPlot::StyleLine(int i) {
    const GraphLineStyle& style = settings_.LineStyleFor(i);
    SensorLine& s = lines_[static_cast<size_t>(i)];
    const QColor colour = ToQColor(style.Colour);
    QPen pen(colour, std::max(style.Width, 0));
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    s.line->setPen(pen);
    s.line->setColor(colour);
    // A point reaches width + 2 pixels to each side of its place. A line
    // without points still marks a lone point, in a circle.
    s.half = std::max(style.Width, 0) + 2;
    s.showPoints = style.ShowPoints;
    s.marks->setLightMarker(MarkerImage(style.ShowPoints ? style.PointStyle : 1, s.half, colour));
    s.marks->setMarkerSize(2 * s.half + 1);
    // The edges' triangles a little larger: they stand for points off the
    // scale, and half of the eye's search is along the plot's border.
    s.edgeHalf = s.half + 2;
    s.over->setLightMarker(MarkerImage(2, s.edgeHalf, colour));
    s.under->setLightMarker(MarkerImage(3, s.edgeHalf, colour));
    for (QLineSeries* edge : {s.over, s.under}) edge->setMarkerSize(2 * s.edgeHalf + 1);
}

void TGraphPlot::ApplyGraphSettings(int sensorsPerSilos) {
    activeLines_ = std::max(sensorsPerSilos, 0);
    while (SeriesCount() < activeLines_) AddLine();
    for (int i = 0; i < SeriesCount(); ++i) {
        Line(i)->setName(QStringLiteral("№ %1").arg(i + 1));
        StyleLine(i);
        // Lines beyond the plant's sensors stay out of the legend.
        for (QLineSeries* series : {Line(i), Marks(i), OverMarks(i), UnderMarks(i)})
            series->setVisible(i < activeLines_);
        for (QLineSeries* series : {Marks(i), OverMarks(i), UnderMarks(i)})
            for (QLegendMarker* m : chart_->legend()->markers(series)) m->setVisible(false);
    }
    const bool automatic = settings_.GraphMinT == 0 && settings_.GraphMaxT == 0;
    if (!automatic)
        SetTemperatureAxis(settings_.GraphMinT, settings_.GraphMaxT,
                           TickStepFor(settings_.GraphMaxT - settings_.GraphMinT));
}

void TGraphPlot::SetSilo(TSilos* silo) {
    silo_ = silo;
    chart_->setTitle(TitleFor(silo));
    zoomed_ = false;
    UpdateFullRange();
}

void TGraphPlot::UpdateFullRange() {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    if (silo_)
        for (int i = 0; i < silo_->SensorCount(); ++i) {
            const TPointSeries::View v = silo_->SensorAt(i)->Points().Read();
            if (v.Empty()) continue;
            lo = std::min(lo, v[0].Time());
            hi = std::max(hi, v.Back().Time());
        }
    if (!(lo <= hi)) {
        // Nothing measured: today.
        lo = std::trunc(Now());
        hi = lo + 1;
    }
    if (hi - lo < kShortSpan) {
        // A few polls close together fill the plot, with a margin that keeps
        // the first and the last off the edges; a single poll stands in the
        // middle of a few minutes.
        const double margin = hi > lo ? std::max((hi - lo) / 20, kMinMargin) : kLoneMargin;
        lo -= margin;
        hi += margin;
    } else {
        // Room for the marker of the newest poll (a break, a short circuit)
        // beside the right edge instead of half over it.
        hi += (hi - lo) / 100;
    }
    fullFrom_ = lo;
    fullTo_ = hi;
    clock_.Prepare(lo, hi);
    if (zoomed_)
        SetRange(from_, to_);
    else
        ResetRange();
}

void TGraphPlot::SetRange(TDateTime from, TDateTime to) {
    const double full = fullTo_ - fullFrom_;
    double span = std::clamp(to - from, std::min(kMinSpan, full), full);
    from = std::clamp(from, fullFrom_, fullTo_ - span);
    from_ = from;
    to_ = from + span;
    zoomed_ = span < full;
}

void TGraphPlot::ResetRange() {
    from_ = fullFrom_;
    to_ = fullTo_;
    zoomed_ = false;
}

void TGraphPlot::Redraw(int columns) {
    // First what shows, for the temperature axis; then the lines on it.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    shown_.resize(lines_.size());
    for (int i = 0; i < SeriesCount(); ++i) {
        std::vector<TChartPoint>& points = shown_[static_cast<size_t>(i)];
        points.clear();
        const bool active = silo_ && i < silo_->SensorCount() && i < activeLines_;
        if (!active) continue;
        {
            const TPointSeries::View v = silo_->SensorAt(i)->Points().Read();
            DecimateForScreen(v, from_, to_, columns, points);
        }
        // What shows: the range, and the value held into it from before.
        for (const TChartPoint& p : points)
            if (p.X <= to_ && !BeyondLimits(p.Y)) {
                lo = std::min(lo, p.Y);
                hi = std::max(hi, p.Y);
            }
    }
    UpdateTimeAxis();
    ApplyTemperatureAxis(lo, hi);

    const double top = tempAxis_->max(), bottom = tempAxis_->min();
    const double height = chart_->plotArea().height();
    const double degreesPerPixel = height > 0 && top > bottom ? (top - bottom) / height : 0;
    edges_.clear();
    for (int i = 0; i < SeriesCount(); ++i) {
        SensorLine& s = lines_[static_cast<size_t>(i)];
        const std::vector<TChartPoint>& points = shown_[static_cast<size_t>(i)];
        if (points.empty()) {
            for (QLineSeries* series : {s.line, s.marks, s.over, s.under}) series->clear();
            continue;
        }
        // A marker on an edge stands wholly inside the plot.
        const double inset = (s.edgeHalf + 1) * degreesPerPixel;
        const double over = top - inset, under = bottom + inset;
        placed_.clear();
        overBuffer_.clear();
        underBuffer_.clear();
        for (const TChartPoint& p : points) {
            if (!BeyondLimits(p.Y)) {
                placed_.push_back(p);
                continue;
            }
            const bool broken = p.Y > kBreakLimit;
            const QPointF at(clock_.ToMs(p.X), broken ? over : under);
            (broken ? overBuffer_ : underBuffer_).append(at);
            if (p.X >= from_ && p.X <= to_) edges_.push_back({at, p.X, p.Y});
            placed_.push_back({p.X, at.y()});
        }
        steps_.clear();
        AppendStepLine(placed_, steps_, columns > 0 ? (to_ - from_) / columns : 0);
        buffer_.clear();
        buffer_.reserve(static_cast<qsizetype>(steps_.size()));
        for (const TChartPoint& p : steps_) buffer_.append(QPointF(clock_.ToMs(p.X), p.Y));
        s.line->replace(buffer_);
        if (s.showPoints || placed_.size() == 1) {
            buffer_.clear();
            for (const TChartPoint& p : placed_) buffer_.append(QPointF(clock_.ToMs(p.X), p.Y));
            s.marks->replace(buffer_);
        } else {
            s.marks->clear();
        }
        s.over->replace(overBuffer_);
        s.under->replace(underBuffer_);
    }
}

std::string TGraphPlot::EdgeText(double value, int tempDigits) {
    if (value > kBreakLimit) return "Обрыв";
    if (value < kShortLimit && value != kNoValue) return "КЗ";
    const int decimals = ((tempDigits % 4) + 4) % 4;
    return FormatFixed(value, decimals, 5, ProgramNotation()) + "°C";
}

void TGraphPlot::UpdateTimeAxis() {
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock_.ToMs(from_))),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock_.ToMs(to_))));
    const double width = chart_->plotArea().width() > 0 ? chart_->plotArea().width() : chart_->size().width();
    // The labels tell the ticks apart: dates while the ticks are a day or
    // more apart, then the time too, then seconds; as many ticks as labels
    // of that form fit side by side.
    const QFontMetricsF fm(timeAxis_->labelsFont());
    const auto ticksFor = [&](const QString& sample) {
        return std::clamp(static_cast<int>(width / (fm.horizontalAdvance(sample) * 1.6)) + 1, 2, 13);
    };
    const double span = to_ - from_;
    QString format = QStringLiteral("dd.MM.yy");
    int ticks = ticksFor(QStringLiteral("00.00.00"));
    if (span / (ticks - 1) < 1) {
        format = QStringLiteral("dd.MM hh:mm");
        ticks = ticksFor(QStringLiteral("00.00 00:00"));
        if (span / (ticks - 1) < 1.0 / 1440) {
            format = QStringLiteral("hh:mm:ss");
            ticks = ticksFor(QStringLiteral("00:00:00"));
        }
    }
    timeAxis_->setTickCount(ticks);
    timeAxis_->setFormat(format);
}

void TGraphPlot::ApplyTemperatureAxis(double lo, double hi) {
    const bool automatic = settings_.GraphMinT == 0 && settings_.GraphMaxT == 0;
    double a = tempAxis_->min(), b = tempAxis_->max();
    if (automatic) {
        std::tie(a, b) = AutoTemperatureRange(lo, hi);
        // Only values inside the limits get here; the clamp holds the axis to
        // them whatever rounding does.
        a = std::clamp(a, kShortLimit, kBreakLimit - 1);
        b = std::clamp(b, a + 1, kBreakLimit);
    }
    SetTemperatureAxis(a, b, TickStepFor(b - a));
}

double TGraphPlot::TickStepFor(double range) const {
    double height = chart_->plotArea().height();
    if (!(height > 0)) height = chart_->size().height();
    if (!(height > 0)) height = kUnlaidHeight;
    const double label = QFontMetrics(tempAxis_->labelsFont()).height() * 1.6;
    return TemperatureTickStep(range, height, label);
}

void TGraphPlot::SetTemperatureAxis(double lo, double hi, double step) {
    const double oldLo = tempAxis_->min(), oldHi = tempAxis_->max();
    if (lo == oldLo && hi == oldHi) {
        if (tempAxis_->tickInterval() != step) tempAxis_->setTickInterval(step);
        return;
    }
    // A step fit for the span of both ranges, on the way from one to the
    // other: never a state with more ticks than the plot shows.
    const double way = TickStepFor(std::max(hi, oldHi) - std::min(lo, oldLo));
    if (tempAxis_->tickInterval() < way) tempAxis_->setTickInterval(way);
    // Never a minimum above the maximum on the way to the new limits.
    if (!(oldLo < hi)) {
        tempAxis_->setMin(lo);
        tempAxis_->setMax(hi);
    } else {
        tempAxis_->setMax(hi);
        tempAxis_->setMin(lo);
    }
    tempAxis_->setTickInterval(step);
}

}  // namespace silotherm
