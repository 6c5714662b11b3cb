// The graph page: the temperature graph of the silo focused on the board,
// with the "Курсор:" read-out below it. The mouse wheel zooms the time axis
// around the pointer, a drag pans it, a double-click shows the whole range
// again; the context menu saves the graph as PNG or PDF. Printing goes
// through a print preview and uses every measured point.
//
// The graph is drawn only where it can be seen: a page that is not shown
// keeps the silo and the range and draws them when it shows (a silo with a
// year of polls costs milliseconds to draw, and the board changes its
// focused silo far more often than the operator opens the graph).
//
// Main thread. See graphplot.h for what the graph reads and keeps.
#pragma once

#include <QWidget>
#include <memory>

#include "views/graphplot.h"

class QAction;
class QChartView;
class QLabel;
class QPainter;
class QPrinter;
class QPagedPaintDevice;

namespace silotherm {

class TGraphChartView;

class TGraphView : public QWidget {
    Q_OBJECT
public:
    explicit TGraphView(const AppSettings& settings, QWidget* parent = nullptr);
    ~TGraphView() override;

    // The board's focused silo changed (none: an empty graph); shows its
    // whole range.
    void ShowSiloGraph(TSilos* silo);
    // The measurements changed (a poll ended, a file was loaded, points were
    // deleted): draws the same silo again, keeping a zoom.
    void RefreshGraph();
    // After start-up and the graph settings dialog: axis and lines.
    void ApplyGraphSettings(int sensorsPerSilos);

    // The time axis: the whole range again, or a chosen range.
    void ResetZoom();
    void SetTimeRange(TDateTime from, TDateTime to);
    // Zooms by `factor` (below 1 in, above 1 out) keeping the time under the
    // pointer's x in place; pans by a number of pixels.
    void ZoomAt(double factor, double x);
    void PanBy(double pixels);

    // The graph with every point into a file: ".pdf" as a page, anything
    // else as a PNG image of the screen's size. False with `error` set when
    // it could not be written.
    bool SaveToFile(const QString& path, QString* error = nullptr);
    // The print preview, modal ("Печать графика по выбранному силосу").
    void Print();
    // Renders the graph with every point onto a page.
    void RenderForPrint(QPainter& painter, const QRectF& target) const;

    // What follows "Курсор:" below the graph.
    QString CursorText() const;
    // The read-out for a position in the chart view's coordinates.
    void UpdateCursor(const QPointF& position);

    TGraphPlot& Plot() { return *plot_; }
    QChartView* ChartView() const;
    QAction* ResetZoomAction() const { return resetZoom_; }  // "Весь график"
    QAction* SaveAction() const { return save_; }            // "Сохранить график..."

public slots:
    // Asks for a file name and saves.
    void SaveWithDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Draws now, or when the page shows.
    void RequestRedraw();
    void Redraw();
    // Inside a window but not shown (another page is).
    bool Hidden() const;
    int Columns() const;
    QSize PlotSize() const;

    const AppSettings& settings_;
    TGraphChartView* view_;
    std::unique_ptr<TGraphPlot> plot_;
    QLabel* cursor_;
    QAction* resetZoom_;
    QAction* save_;
    QSize drawnSize_;
    bool redrawPending_ = false;
    bool stale_ = false;  // changed while hidden: draw when shown
};

}  // namespace silotherm
