/*
 * Hosts one TfrSiLoBin per building on a TBinPanel inside a scroll area, and shares one BoardHost
 * with every frame. The BoardHost carries the board, the settings, the settings file and the main
 * window's callbacks. Build wires each frame's signals. Focus changes set current_ and are
 * re-emitted with the building, re-stack requests come back queued into Restack, layout changes
 * refit the panel, and caption changes re-emit buildingsChanged. Restack has the board resolve
 * overlaps, moves every frame to match and refits the panel. The panel is the content plus a
 * margin, but never smaller than the viewport.
 */
#include "views/siloboardview.h"

#include <QScrollBar>
#include <QWheelEvent>

#include "plant/siloboard.h"
#include "views/binpanel.h"
#include "views/framesilobin.h"

namespace silotherm {

namespace {
// Room right of and below the last building, so that a box can be dragged
// beyond the others.
constexpr int kPanelMargin = 100;
}  // namespace

TSiloBoardView::TSiloBoardView(QWidget* parent) : QScrollArea(parent), panel_(new TBinPanel) {
    setObjectName(QStringLiteral("TSiloBoardView"));
    // The scroll area does not size the panel; only FitPanel does.
    setWidgetResizable(false);
    setWidget(panel_);
    FitPanel();
}

TSiloBoardView::~TSiloBoardView() {
    // The frames refer to host_: they go first.
    panel_->ClearFrames();
}

void TSiloBoardView::SetAdministratorCheck(std::function<bool()> isAdministrator) {
    host_.IsAdministrator = std::move(isAdministrator);
}

void TSiloBoardView::SetAlarmMark(std::function<bool(const TSilos*)> marked) { host_.AlarmMark = std::move(marked); }

void TSiloBoardView::SetNamesEditable(bool editable) { host_.NamesEditable = editable; }

void TSiloBoardView::Build(TSiloBoard& board, const SeriesSettings& series, IniFile* ini) {
    // Freeing first makes a second Build replace the frames. With a board already built,
    // buildingsChanged is emitted twice: once from Free and once at the end.
    Free();
    host_.Board = &board;
    host_.Series = &series;
    host_.Ini = ini;
    board.SetLayoutActive(true);
    for (const auto& bin : board.Bins()) {
        auto* frame = new TfrSiLoBin(*bin, host_, panel_);
        // The name uses the count before AddFrame plus one, giving frSiloBin1, frSiloBin2 and so
        // on in board order.
        frame->setObjectName(QStringLiteral("frSiloBin%1").arg(panel_->Frames().size() + 1));
        connect(frame, &TfrSiLoBin::focusedSiloChanged, this, [this](TfrSiLoBin* from, TSilos* silo) {
            current_ = from;
            emit focusedSiloChanged(&from->Bin(), silo);
        });
        // Queued, so Restack runs only after the frame's own handler has returned.
        connect(frame, &TfrSiLoBin::restackRequested, this, &TSiloBoardView::Restack, Qt::QueuedConnection);
        connect(frame, &TfrSiLoBin::layoutChanged, this, [this] {
            FitPanel();
            emit layoutChanged();
        });
        connect(frame, &TfrSiLoBin::captionChanged, this, &TSiloBoardView::buildingsChanged);
        panel_->AddFrame(frame);
        frame->show();
    }
    Restack();
    emit buildingsChanged();
}

void TSiloBoardView::Free() {
    // Read before host_.Board is cleared, so buildingsChanged is emitted only when there was a
    // board to free.
    const bool hadBoard = Built();
    panel_->ClearFrames();
    current_ = nullptr;
    host_.Board = nullptr;
    host_.Series = nullptr;
    host_.Ini = nullptr;
    FitPanel();
    if (hadBoard) emit buildingsChanged();
}

void TSiloBoardView::Refresh() {
    for (TfrSiLoBin* frame : panel_->Frames()) frame->update();
}

int TSiloBoardView::BuildingCount() const { return static_cast<int>(panel_->Frames().size()); }

TfrSiLoBin* TSiloBoardView::Frame(int index) const {
    if (index < 0 || index >= BuildingCount()) return nullptr;
    return panel_->Frames()[static_cast<size_t>(index)];
}

QStringList TSiloBoardView::BuildingCaptions() const {
    QStringList captions;
    for (const TfrSiLoBin* frame : panel_->Frames()) captions << QString::fromStdString(frame->Bin().Caption);
    return captions;
}

TSiloBin* TSiloBoardView::FocusedBin() const { return current_ ? &current_->Bin() : nullptr; }

TSilos* TSiloBoardView::FocusedSilo() const { return current_ ? current_->FocusedSilo() : nullptr; }

TSilos* TSiloBoardView::ChosenSilo() const {
    // The cast gives null when nothing is chosen or the chosen object is not a frame.
    const auto* frame = qobject_cast<const TfrSiLoBin*>(host_.Chosen.data());
    return frame ? frame->FocusedSilo() : nullptr;
}

bool TSiloBoardView::ChooseSilo(const TSilos* silo) {
    if (!silo) return false;
    for (TfrSiLoBin* frame : panel_->Frames()) {
        int row = -1, col = -1;
        // ForEachSilo cannot stop early, so every cell is visited; row < 0 keeps the first match.
        frame->Bin().ForEachSilo([&](int r, int c, TSilos& s) {
            if (&s == silo && row < 0) {
                row = r;
                col = c;
            }
        });
        if (row < 0) continue;
        frame->SetCurrentCell(row, col);
        // The cell is chosen even when the building is hidden; only the keyboard focus waits for
        // visibility.
        if (frame->isVisible()) frame->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void TSiloBoardView::Restack() {
    // A request queued before the board was freed finds nothing to do.
    if (!host_.Board || panel_->Frames().empty()) return;
    // restacked is emitted on every call, but layoutChanged only when at least one building moved.
    const int moved = host_.Board->ResolveOverlaps();
    for (TfrSiLoBin* frame : panel_->Frames()) frame->SyncGeometry();
    FitPanel();
    emit restacked();
    if (moved > 0) emit layoutChanged();
}

void TSiloBoardView::FitPanel() {
    const QSize content = panel_->ContentSize();
    // Empty content gives an invalid size, and expandedTo then yields just the viewport. Example:
    // content 800×600 becomes 900×700; with a 1000×500 viewport the panel is 1000×700.
    const QSize wanted = content.isEmpty() ? QSize() : content + QSize(kPanelMargin, kPanelMargin);
    panel_->resize(wanted.expandedTo(viewport()->size()));
}

bool TSiloBoardView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A pixel delta, when present, is used as is. Otherwise the angle delta is used, so a
        // 120-step wheel notch scrolls 120 pixels. Horizontal movement is ignored, and returning
        // true keeps the default scrolling from also running.
        const int delta = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y();
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() - delta);
        wheel->accept();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

void TSiloBoardView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Refitting keeps the panel at least as large as the resized viewport.
    FitPanel();
}

}  // namespace silotherm
