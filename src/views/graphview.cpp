/*
 * The screen's temperature graph: a TGraphPlot over a chart in its own chart view, where the wheel
 * zooms about the pointer, a left drag pans, a double click shows the whole range and the
 * "Курсор:" label reads out the time and temperature under the pointer. A new silo, new
 * measurements or new settings go through RequestRedraw, which only marks the graph stale while it
 * is hidden and draws it when it is shown again. Printing and PDF build a second TGraphPlot on a
 * fresh chart with the same sensors, silo and range and draw every point, while PNG grabs the
 * screen's view.
 */
#include "views/graphview.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "common/msgline.h"
#include "plant/silos.h"
#include "settings/appsettings.h"

namespace silotherm {

namespace {

// Shown whenever the pointer is off the plot area, including after it leaves the view.
const QString kOutside = QStringLiteral("(вне графика)");
// How near the pointer must come to a marker on an edge, in pixels.
constexpr double kEdgeReach = 8;

// Fonts given in points grow with the printer's resolution while the chart
// is laid out in screen units; in pixels they scale with the rest.
void UsePixelFonts(QChart& chart) {
    // Converts a point size to pixels at 96 per 72, so 9 pt becomes lround(12) = 12 px; a font
    // given in pixels has no point size and is returned unchanged.
    const auto px = [](QFont f) {
        if (f.pointSizeF() > 0) f.setPixelSize(static_cast<int>(std::lround(f.pointSizeF() * 96 / 72)));
        return f;
    };
    chart.setTitleFont(px(chart.titleFont()));
    chart.legend()->setFont(px(chart.legend()->font()));
    for (QAbstractAxis* axis : chart.axes()) {
        axis->setLabelsFont(px(axis->labelsFont()));
        axis->setTitleFont(px(axis->titleFont()));
    }
}

}  // namespace

// The chart's own view: the mouse drives zoom, pan and the read-out.
class TGraphChartView : public QChartView {
public:
    TGraphChartView(QChart* chart, TGraphView* owner) : QChartView(chart), owner_(owner) {
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, false);
    }

    // View coordinates go through the scene into the chart's own coordinates, the ones plotArea is
    // given in.
    QPointF ToChart(const QPointF& viewPos) const { return chart()->mapFromScene(mapToScene(viewPos.toPoint())); }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // One wheel notch is 120 units: a notch up multiplies the span by 0.8, and a notch down by
        // 1/0.8 = 1.25.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) owner_->ZoomAt(std::pow(0.8, steps), event->position().x());
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A drag starts only inside the plot area; any other press keeps the base view's handling.
        if (event->button() == Qt::LeftButton && chart()->plotArea().contains(ToChart(event->position()))) {
            dragging_ = true;
            lastX_ = event->position().x();
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Mouse tracking is on, so the read-out follows the pointer even with no button held.
        owner_->UpdateCursor(event->position());
        if (dragging_) {
            // Pans by the step since the last event only; lastX_ moves on so a drag is never
            // counted twice.
            owner_->PanBy(event->position().x() - lastX_);
            lastX_ = event->position().x();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dragging_ = false;
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->ResetZoom();
        event->accept();
    }
    void leaveEvent(QEvent* event) override {
        // A position far outside any plot area makes the read-out show kOutside.
        owner_->UpdateCursor(QPointF(-1e6, -1e6));
        QChartView::leaveEvent(event);
    }

private:
    TGraphView* owner_;
    bool dragging_ = false;
    double lastX_ = 0;
};

TGraphView::TGraphView(const AppSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* chart = new QChart;
    plot_ = std::make_unique<TGraphPlot>(chart, settings_);
    view_ = new TGraphChartView(chart, this);  // owns the chart

    auto* caption = new QLabel(QStringLiteral("Курсор:"), this);
    cursor_ = new QLabel(kOutside, this);
    cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* readout = new QHBoxLayout;
    readout->setContentsMargins(6, 0, 6, 0);
    readout->addWidget(caption);
    readout->addWidget(cursor_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(view_, 1);
    layout->addLayout(readout);

    resetZoom_ = new QAction(QStringLiteral("Весь график"), this);
    save_ = new QAction(QStringLiteral("Сохранить график..."), this);
    connect(resetZoom_, &QAction::triggered, this, &TGraphView::ResetZoom);
    connect(save_, &QAction::triggered, this, &TGraphView::SaveWithDialog);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    view_->addActions({resetZoom_, save_});

    // A new width shows more or fewer columns, a new height fits more or
    // fewer labels: draw again once the layout has settled.
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF&) {
        // Several plotAreaChanged signals in one layout pass queue a single zero timer; when it
        // fires, it redraws only if the size still differs from the one last drawn.
        if (PlotSize() == drawnSize_ || redrawPending_) return;
        redrawPending_ = true;
        QTimer::singleShot(0, this, [this] {
            redrawPending_ = false;
            if (PlotSize() != drawnSize_) RequestRedraw();
        });
    });
    Redraw();
}

// A widget without a parent is never counted as hidden, so a standalone graph always redraws at
// once.
bool TGraphView::Hidden() const { return parentWidget() && !isVisible(); }

void TGraphView::RequestRedraw() {
    if (Hidden()) {
        stale_ = true;
        return;
    }
    Redraw();
}

void TGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Catches up on changes that RequestRedraw deferred while the widget was hidden.
    if (stale_) Redraw();
}

TGraphView::~TGraphView() = default;

QChartView* TGraphView::ChartView() const { return view_; }

int TGraphView::Columns() const {
    const double w = plot_->Chart()->plotArea().width();
    // Before the chart is laid out the plot area has no width, so the view's width (at least 100)
    // stands in for the columns.
    if (w >= 1) return static_cast<int>(std::lround(w));
    return std::max(view_->width(), 100);
}

QSize TGraphView::PlotSize() const { return plot_->Chart()->plotArea().size().toSize(); }

void TGraphView::Redraw() {
    stale_ = false;
    // The size is recorded before drawing, so the plotAreaChanged handler compares against what
    // this redraw used.
    drawnSize_ = PlotSize();
    plot_->Redraw(Columns());
}

void TGraphView::ShowSiloGraph(TSilos* silo) {
    plot_->SetSilo(silo);
    RequestRedraw();
}

void TGraphView::RefreshGraph() {
    plot_->UpdateFullRange();
    RequestRedraw();
}

void TGraphView::ApplyGraphSettings(int sensorsPerSilos) {
    plot_->ApplyGraphSettings(sensorsPerSilos);
    RequestRedraw();
}

// User actions redraw at once rather than through RequestRedraw, because they only come from a
// visible view.
void TGraphView::ResetZoom() {
    plot_->ResetRange();
    Redraw();
}

void TGraphView::SetTimeRange(TDateTime from, TDateTime to) {
    plot_->SetRange(from, to);
    Redraw();
}

void TGraphView::ZoomAt(double factor, double x) {
    const QRectF area = plot_->Chart()->plotArea();
    const double chartX = view_->ToChart(QPointF(x, area.center().y())).x();
    // f is the pointer's fraction across the plot, so the time under the pointer keeps its place:
    // for a span of 0..10 days, f = 0.25 and a factor of 0.8, the anchor is 2.5 and the new range
    // is 0.5..8.5; SetRange then clamps it.
    const double f = area.width() > 0 ? std::clamp((chartX - area.left()) / area.width(), 0.0, 1.0) : 0.5;
    const double span = plot_->To() - plot_->From();
    const TDateTime anchor = plot_->From() + f * span;
    const double next = span * factor;
    SetTimeRange(anchor - f * next, anchor - f * next + next);
}

void TGraphView::PanBy(double pixels) {
    const double width = plot_->Chart()->plotArea().width();
    if (width <= 0) return;
    // Dragging right shows earlier times: on a plot 500 px wide with a 10-day span, a drag of +50
    // px shifts the range by -1 day.
    const double shift = -pixels / width * (plot_->To() - plot_->From());
    SetTimeRange(plot_->From() + shift, plot_->To() + shift);
}

QString TGraphView::CursorText() const { return cursor_->text(); }

void TGraphView::UpdateCursor(const QPointF& position) {
    const QPointF p = view_->ToChart(position);
    const QRectF area = plot_->Chart()->plotArea();
    if (!area.contains(p) || area.width() <= 0 || area.height() <= 0) {
        cursor_->setText(kOutside);
        return;
    }
    // A point beyond the limits under the pointer: what it is and when.
    const TGraphPlot::EdgePoint* nearest = nullptr;
    // Distances are compared squared, in pixels; with <=, the later of two equally near markers
    // wins.
    double best = kEdgeReach * kEdgeReach;
    for (const TGraphPlot::EdgePoint& e : plot_->EdgePoints()) {
        // Every series is attached to the same two axes, so the first line's mapping serves for
        // any edge point.
        const QPointF d = plot_->Chart()->mapToPosition(e.at, plot_->Line(0)) - p;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= best) {
            best = distance;
            nearest = &e;
        }
    }
    if (nearest) {
        cursor_->setText(QString::fromStdString("время: " + FormatDateTime("ddddd tt", nearest->time) +
                                                "; значение: " +
                                                TGraphPlot::EdgeText(nearest->value, settings_.Series.TempDigits) +
                                                " "));
        return;
    }
    const QDateTimeAxis* x = plot_->TimeAxis();
    const QValueAxis* y = plot_->TemperatureAxis();
    const double x0 = static_cast<double>(x->min().toMSecsSinceEpoch());
    const double x1 = static_cast<double>(x->max().toMSecsSinceEpoch());
    // Time and value are interpolated from the axes' current ranges at the pointer, not taken from
    // a measured point.
    const double ms = x0 + (p.x() - area.left()) / area.width() * (x1 - x0);
    const double value = y->max() - (p.y() - area.top()) / area.height() * (y->max() - y->min());
    cursor_->setText(QString::fromStdString(
        CursorReadout(plot_->Clock().FromMs(ms), value, settings_.Series.TempDigits)));
}

void TGraphView::RenderForPrint(QPainter& painter, const QRectF& target) const {
    if (target.width() <= 0 || target.height() <= 0) return;
    // The print chart is separate from the screen's, so the screen's range, zoom and axes stay
    // untouched.
    auto chart = std::make_unique<QChart>();
    TGraphPlot print(chart.get(), settings_);
    print.ApplyGraphSettings(plot_->ActiveLines());
    print.SetSilo(plot_->Silo());
    print.SetRange(plot_->From(), plot_->To());
    UsePixelFonts(*chart);

    // Laid out as a screen of 1100 pixels across, then scaled onto the page.
    const QSizeF size(1100, 1100 * target.height() / target.width());
    QGraphicsScene scene;
    scene.addItem(chart.get());
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    // The layout must be active before Redraw so that the plot area's height is known for the edge
    // insets and tick steps; it is activated again because the new axis labels can change that
    // area.
    if (chart->layout()) chart->layout()->activate();
    print.Redraw(0);
    if (chart->layout()) chart->layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
    // The scene deletes the items it still holds when it is destroyed, so the chart is taken out
    // first and left to its unique_ptr.
    scene.removeItem(chart.get());
}

bool TGraphView::SaveToFile(const QString& path, QString* error) {
    const auto fail = [&] {
        if (error) *error = QStringLiteral("Не удалось сохранить график в файл %1").arg(path);
        return false;
    };
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setTitle(plot_->Chart()->title());
        writer.setCreator(QStringLiteral("silotherm"));
        QPainter painter;
        if (!painter.begin(&writer)) return fail();
        RenderForPrint(painter, QRectF(0, 0, writer.width(), writer.height()));
        if (!painter.end()) return fail();
        // An empty file counts as a failure even when the painter ended without an error.
        return QFileInfo(path).size() > 0 || fail();
    }
    // PNG saves the view as it stands on screen, at its size and with the screen's decimated
    // lines.
    if (!view_->grab().save(path, "PNG")) return fail();
    return true;
}

void TGraphView::SaveWithDialog() {
    QString filter;
    QString name = plot_->Chart()->title() + QStringLiteral(".png");
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить график"), name,
                                                QStringLiteral("Изображение PNG (*.png);;Документ PDF (*.pdf)"), &filter);
    if (path.isEmpty()) return;
    // A name without a suffix takes the one of the chosen filter, which also picks PDF or PNG in
    // SaveToFile.
    if (QFileInfo(path).suffix().isEmpty()) path += filter.contains(QStringLiteral("pdf")) ? ".pdf" : ".png";
    QString error;
    // A failure only posts a red message line; nothing is thrown or returned.
    if (!SaveToFile(path, &error)) PostMsgLine(error.toStdString(), msgcolour::kRed);
}

void TGraphView::Print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Печать графика по выбранному силосу"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QPainter painter(p);
        // The page rectangle in device pixels is the target, onto which RenderForPrint scales its
        // 1100-pixel layout.
        RenderForPrint(painter, QRectF(QPointF(0, 0), p->pageRect(QPrinter::DevicePixel).size()));
    });
    preview.exec();
}

}  // namespace silotherm
