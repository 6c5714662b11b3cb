// One silo building on the board (TfrSiLoBin): a framed box with the
// building's caption and its grid of silo cells, painted whole from the board
// model. A cell shows its silo as one band per sensor in the sensor's state
// colour, the highest sensor at the top, with the silo's name over it; an
// empty cell is button face. Nothing is kept per cell: hit-testing and
// tooltips compute the cell from the position.
//
// The frame is also where the operator edits the building: the focused cell
// (mouse, arrow keys), double-click to mark a silo for selective polling, the
// context menu with the building's actions, and Shift-drag on the caption or
// border to move the box. It keeps no logic of its own beyond that: the
// model (silobin.h, siloboard.h) decides, the dialogs edit.
//
// Main thread only. The polling thread may change sensor values while the
// frame paints; painting reads them through the sensors' thread-safe state
// (StateColor).
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Complete types: the signals carry pointers to them.
#include "plant/silobin.h"
#include "plant/silos.h"

class QAction;
class QMenu;
class QRubberBand;

namespace silotherm {

struct BoardHost;

class TfrSiLoBin : public QWidget {
    Q_OBJECT
public:
    // The grid's top-left corner inside the box: the box is the grid plus 8
    // pixels across and 20 down (caption and border).
    static constexpr int kGridLeft = 4;
    static constexpr int kGridTop = 16;

    TfrSiLoBin(TSiloBin& bin, BoardHost& host, QWidget* parent = nullptr);
    ~TfrSiLoBin() override;

    TSiloBin& Bin() const { return bin_; }

    // Size and place from the model (after a resize, a load, a re-stack).
    void SyncGeometry();

    // A cell in widget coordinates: its left column and top row are grid
    // lines, the rest is its content (bands, text).
    QRect CellRect(int row, int col) const;
    // The cell under a widget position; false outside the grid.
    bool CellAt(QPoint pos, int& row, int& col) const;

    // The focused cell; -1/-1 when the grid has no cells.
    int CurrentRow() const { return currentRow_; }
    int CurrentCol() const { return currentCol_; }
    bool HasCurrentCell() const;
    // Focuses a cell (clamped to the grid) and runs the focus change: the
    // operator's choice, as a click or the keys make it.
    void SetCurrentCell(int row, int col);
    // The silo of the focused cell, or none.
    TSilos* FocusedSilo() const;

    // The enabled state of the building's actions for the focused cell and
    // the current user; run before the context menu shows and before an
    // action runs.
    void UpdateActions();
    QMenu* ContextMenu() const { return menu_; }

signals:
    // After every change of the focused cell, when the grid takes the focus
    // and after a silo was removed or placed.
    void focusedSiloChanged(silotherm::TfrSiLoBin* frame, silotherm::TSilos* silo);
    // The box changed its size with the layout-active flag set: the board
    // should resolve overlaps (connect queued).
    void restackRequested();
    // Something the layout file keeps changed (place, size, names, silos).
    void layoutChanged();
    // The building's caption or number changed.
    void captionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // `chosen`: the operator chose the cell (BoardHost::Chosen).
    void EmitFocusChange(bool chosen = true);
    void MoveCurrent(int row, int col);  // no focus change
    void UpdateCell(int row, int col);
    void UpdateRow(int row);
    void EnsureReducedFont();
    void PaintFrame(QPainter& painter);
    void PaintCell(QPainter& painter, int row, int col);
    bool RunAction(QAction* action);

    void EditBuilding();
    void EditSilo();
    void ConnectSilo();
    void DisconnectSilo();
    void SelectRow(bool selected);
    void SelectColumn(bool selected);

    TSiloBin& bin_;
    BoardHost& host_;
    int currentRow_ = -1;
    int currentCol_ = -1;
    bool focusReported_ = false;  // the focus change ran at least once

    QFont cellFont_;
    QFont reducedFont_;
    int reducedForWidth_ = -1;  // column width reducedFont_ was measured for
    bool needsReduction_ = false;
    // Laid-out names in the full [0] and the reduced [1] font: shaping a
    // text costs more than painting it, and names rarely change.
    QHash<QString, QStaticText> texts_[2];
    // The caption as last laid out, with what it was laid out for.
    QString captionText_;
    int captionWidth_ = -1;
    QFont captionFont_;
    QStaticText captionLaid_;

    // Shift-drag: the last mouse point (global) and the outline's rectangle
    // in the parent's coordinates, while a drag runs.
    bool dragging_ = false;
    QPoint dragPoint_;
    QRect dragRect_;
    QRubberBand* outline_ = nullptr;

    QMenu* menu_ = nullptr;
    QAction* acParam_ = nullptr;
    QAction* acSilosParam_ = nullptr;
    QAction* acConnect_ = nullptr;
    QAction* acDisconnect_ = nullptr;
    QAction* acSelRow_ = nullptr;
    QAction* acUnSelRow_ = nullptr;
    QAction* acSelCol_ = nullptr;
    QAction* acUnSelCol_ = nullptr;
};

}  // namespace silotherm
