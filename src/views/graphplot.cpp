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

#include "plant/silos.h"
#include "settings/appsettings.h"
#include "views/qtcolor.h"

namespace silotherm {

namespace {

constexpr double kMinSpan = 1.0 / 1440;  // a minute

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
    s.line->setName(QStringLiteral("№ %1").arg(lines_.size() + 1));
    s.marks->setPen(Qt::NoPen);
    chart_->addSeries(s.line);
    chart_->addSeries(s.marks);
    for (QLineSeries* series : {s.line, s.marks}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(tempAxis_);
    }
    for (QLegendMarker* m : chart_->legend()->markers(s.marks)) m->setVisible(false);
    lines_.push_back(s);
    StyleLine(static_cast<int>(lines_.size()) - 1);
}

void TGraphPlot::StyleLine(int i) {
    const GraphLineStyle& style = settings_.LineStyleFor(i);
    const SensorLine& s = lines_[static_cast<size_t>(i)];
    const QColor colour = ToQColor(style.Colour);
    QPen pen(colour, std::max(style.Width, 0));
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    s.line->setPen(pen);
    s.line->setColor(colour);
    // A point reaches width + 2 pixels to each side of its place.
    const int half = std::max(style.Width, 0) + 2;
    s.marks->setLightMarker(style.ShowPoints ? MarkerImage(style.PointStyle, half, colour) : QImage());
    s.marks->setMarkerSize(2 * half + 1);
}

void TGraphPlot::ApplyGraphSettings(int sensorsPerSilos) {
    activeLines_ = std::max(sensorsPerSilos, 0);
    while (SeriesCount() < activeLines_) AddLine();
    for (int i = 0; i < SeriesCount(); ++i) {
        Line(i)->setName(QStringLiteral("№ %1").arg(i + 1));
        StyleLine(i);
        // Lines beyond the plant's sensors stay out of the legend.
        Line(i)->setVisible(i < activeLines_);
        Marks(i)->setVisible(i < activeLines_);
        for (QLegendMarker* m : chart_->legend()->markers(Marks(i))) m->setVisible(false);
    }
    const bool automatic = settings_.GraphMinT == 0 && settings_.GraphMaxT == 0;
    if (!automatic) {
        // Never a minimum above the maximum on the way to the new limits.
        if (!(tempAxis_->min() < settings_.GraphMaxT)) {
            tempAxis_->setMin(settings_.GraphMinT);
            tempAxis_->setMax(settings_.GraphMaxT);
        } else {
            tempAxis_->setMax(settings_.GraphMaxT);
            tempAxis_->setMin(settings_.GraphMinT);
        }
    }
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
    if (hi - lo < 2.0 / 24) {
        // One poll: an hour to each side.
        lo -= 1.0 / 24;
        hi += 1.0 / 24;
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
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < SeriesCount(); ++i) {
        const SensorLine& s = lines_[static_cast<size_t>(i)];
        const bool active = silo_ && i < silo_->SensorCount() && i < activeLines_;
        if (!active) {
            s.line->clear();
            s.marks->clear();
            continue;
        }
        points_.clear();
        {
            const TPointSeries::View v = silo_->SensorAt(i)->Points().Read();
            DecimateForScreen(v, from_, to_, columns, points_);
        }
        // What shows: the range, and the value held into it from before.
        for (const TChartPoint& p : points_)
            if (p.X <= to_) {
                lo = std::min(lo, p.Y);
                hi = std::max(hi, p.Y);
            }
        steps_.clear();
        AppendStepLine(points_, steps_, columns > 0 ? (to_ - from_) / columns : 0);
        buffer_.clear();
        buffer_.reserve(static_cast<qsizetype>(steps_.size()));
        for (const TChartPoint& p : steps_) buffer_.append(QPointF(clock_.ToMs(p.X), p.Y));
        s.line->replace(buffer_);
        if (!s.marks->lightMarker().isNull()) {
            buffer_.clear();
            for (const TChartPoint& p : points_) buffer_.append(QPointF(clock_.ToMs(p.X), p.Y));
            s.marks->replace(buffer_);
        } else {
            s.marks->clear();
        }
    }
    UpdateTimeAxis();
    ApplyTemperatureAxis(lo, hi);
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
    if (automatic) {
        const auto [a, b] = AutoTemperatureRange(lo, hi);
        tempAxis_->setRange(a, b);
    }
    const double height = chart_->plotArea().height() > 0 ? chart_->plotArea().height() : chart_->size().height();
    const double label = QFontMetrics(tempAxis_->labelsFont()).height() * 1.6;
    tempAxis_->setTickInterval(TemperatureTickStep(tempAxis_->max() - tempAxis_->min(), height, label));
}

}  // namespace silotherm
