#include "views/framesilobin.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRubberBand>
#include <QToolTip>
#include <algorithm>
#include <functional>

#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/seriessettings.h"
#include "plant/tit.h"
#include "views/boardhost.h"
#include "views/cellname.h"
#include "views/qtcolor.h"
#include "views/selectsilos.h"
#include "views/silobinparam.h"
#include "views/silosparam.h"
#include "views/windowplacement.h"

namespace silotherm {

namespace {

// The selected mark: a narrow bar along the left edge of the cell, wide
// enough for its yellow to show inside the 2-pixel outline.
constexpr int kMarkWidth = 7;
constexpr int kMarkPen = 2;
constexpr int kFocusPen = 2;
// The frame of a silo with an unacknowledged alarm: its width and dashes.
constexpr int kAlarmPen = 2;
constexpr int kAlarmDash = 4;
// Text over a band darker than this is drawn white.
constexpr int kDarkBand = 110;
// Names laid out and kept per font; more than a building holds is a sign of
// names that keep changing.
constexpr qsizetype kMaxCachedTexts = 4096;

const SeriesSettings& DefaultSeries() {
    static const SeriesSettings defaults;
    return defaults;
}

QString NameOf(const TSilos& silo) { return QString::fromStdString(silo.DisplayName()); }

// Light diagonal lines over a band whose sensor has no value.
const QBrush& NoValueHatch() {
    static const QBrush hatch(QColor(255, 255, 255, 150), Qt::BDiagPattern);
    return hatch;
}

// A rectangle's outline `width` pixels wide, inside it.
// Black and white dashes `width` thick just inside r, filled rather than
// stroked (as Outline) for speed.
void DashedFrame(QPainter& painter, const QRect& r, int width, int dash) {
    if (r.width() < 2 * width || r.height() < 2 * width) return;
    const auto run = [&](int x, int y, int length, bool across) {
        for (int at = 0; at < length; at += dash) {
            const int n = std::min(dash, length - at);
            const QColor colour = (at / dash) % 2 == 0 ? Qt::black : Qt::white;
            if (across)
                painter.fillRect(x + at, y, n, width, colour);
            else
                painter.fillRect(x, y + at, width, n, colour);
        }
    };
    run(r.left(), r.top(), r.width(), true);
    run(r.left(), r.bottom() - width + 1, r.width(), true);
    run(r.left(), r.top() + width, r.height() - 2 * width, false);
    run(r.right() - width + 1, r.top() + width, r.height() - 2 * width, false);
}

void Outline(QPainter& painter, const QRect& r, int width, const QColor& colour) {
    painter.fillRect(r.left(), r.top(), r.width(), width, colour);
    painter.fillRect(r.left(), r.bottom() + 1 - width, r.width(), width, colour);
    painter.fillRect(r.left(), r.top() + width, width, r.height() - 2 * width, colour);
    painter.fillRect(r.right() + 1 - width, r.top() + width, width, r.height() - 2 * width, colour);
}

// Runs a dialog made on the heap for one use, modally, where it was last
// left, and `onAccepted` when it was confirmed. The frame, and the dialog
// with it, may be destroyed while the dialog runs (the program closing
// under it): then nothing more is touched. True when confirmed.
bool RunDialog(QWidget* frame, QDialog* dialog, IniFile* ini, const char* section, PlacementParts parts,
               const std::function<void()>& onAccepted) {
    const QPointer<QWidget> alive(frame);
    const QPointer<QDialog> guard(dialog);
    int result = QDialog::Rejected;
    {
        DialogPlacement placement(*dialog, ini, section, parts);
        result = dialog->exec();
    }
    if (!alive || !guard) return false;
    const bool accepted = result == QDialog::Accepted;
    if (accepted) onAccepted();
    delete dialog;
    return accepted;
}

}  // namespace

TfrSiLoBin::TfrSiLoBin(TSiloBin& bin, BoardHost& host, QWidget* parent)
    : QWidget(parent), bin_(bin), host_(host), cellFont_(BoardCellFont()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    menu_ = new QMenu(this);
    auto makeAction = [this](const char* name, const QString& caption, std::function<void()> run) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action, run = std::move(run)] {
            if (RunAction(action)) run();
        });
        return action;
    };
    acParam_ = makeAction("acParam", QStringLiteral("Парамеры силкорпуса"), [this] { EditBuilding(); });
    acSilosParam_ = makeAction("acSilosParam", QStringLiteral("Параметры силоса"), [this] { EditSilo(); });
    acConnect_ = makeAction("acConnect", QStringLiteral("Добавить силос"), [this] { ConnectSilo(); });
    acDisconnect_ = makeAction("acDisconnect", QStringLiteral("Удалить силос"), [this] { DisconnectSilo(); });
    acSelRow_ = makeAction("acSelRow", QStringLiteral("Выбрать силосы в строке"), [this] { SelectRow(true); });
    acUnSelRow_ = makeAction("acUnSelRow", QStringLiteral("Снять выбор с силосов в строке"),
                             [this] { SelectRow(false); });
    acSelCol_ = makeAction("acSelCol", QStringLiteral("Выбрать силосы в колонке"), [this] { SelectColumn(true); });
    acUnSelCol_ = makeAction("acUnSelCol", QStringLiteral("Снять выбор с силосов в колонке"),
                             [this] { SelectColumn(false); });

    menu_->addAction(acParam_);
    menu_->addAction(acSilosParam_);
    menu_->addAction(acConnect_);
    menu_->addAction(acDisconnect_);
    QMenu* choice = menu_->addMenu(QStringLiteral("Выбор"));
    choice->addAction(acSelRow_);
    choice->addAction(acUnSelRow_);
    choice->addAction(acSelCol_);
    choice->addAction(acUnSelCol_);

    SyncGeometry();
}

TfrSiLoBin::~TfrSiLoBin() = default;

void TfrSiLoBin::SyncGeometry() {
    setFixedSize(bin_.BoxWidth(), bin_.BoxHeight());
    move(bin_.Left, bin_.Top);
    if (bin_.RowCount() == 0) {
        currentRow_ = currentCol_ = -1;
    } else {
        currentRow_ = std::clamp(currentRow_, 0, bin_.RowCount() - 1);
        currentCol_ = std::clamp(currentCol_, 0, bin_.ColCount() - 1);
    }
    update();
}

QRect TfrSiLoBin::CellRect(int row, int col) const {
    const int w = bin_.ColWidth;
    const int h = bin_.RowHeight();
    return QRect(kGridLeft + col * w, kGridTop + row * h, w, h);
}

bool TfrSiLoBin::CellAt(QPoint pos, int& row, int& col) const {
    const int w = bin_.ColWidth;
    const int h = bin_.RowHeight();
    if (w <= 0 || h <= 0) return false;
    const int x = pos.x() - kGridLeft;
    const int y = pos.y() - kGridTop;
    if (x < 0 || y < 0) return false;
    row = y / h;
    col = x / w;
    return row < bin_.RowCount() && col < bin_.ColCount();
}

bool TfrSiLoBin::HasCurrentCell() const {
    return currentRow_ >= 0 && currentRow_ < bin_.RowCount() && currentCol_ >= 0 &&
           currentCol_ < bin_.ColCount();
}

void TfrSiLoBin::SetCurrentCell(int row, int col) {
    if (bin_.RowCount() == 0) return;
    MoveCurrent(row, col);
    EmitFocusChange();
}

void TfrSiLoBin::MoveCurrent(int row, int col) {
    row = std::clamp(row, 0, bin_.RowCount() - 1);
    col = std::clamp(col, 0, bin_.ColCount() - 1);
    if (row == currentRow_ && col == currentCol_) return;
    UpdateCell(currentRow_, currentCol_);
    currentRow_ = row;
    currentCol_ = col;
    UpdateCell(row, col);
}

TSilos* TfrSiLoBin::FocusedSilo() const {
    return HasCurrentCell() ? bin_.SiloAt(currentRow_, currentCol_) : nullptr;
}

void TfrSiLoBin::EmitFocusChange(bool chosen) {
    focusReported_ = true;
    if (chosen) host_.Chosen = this;
    emit focusedSiloChanged(this, FocusedSilo());
}

void TfrSiLoBin::UpdateCell(int row, int col) {
    if (row >= 0 && col >= 0) update(CellRect(row, col));
}

void TfrSiLoBin::UpdateRow(int row) {
    if (row >= 0) update(CellRect(row, 0).united(CellRect(row, bin_.ColCount() - 1)));
}

// ---------------------------------------------------------------- painting

void TfrSiLoBin::EnsureReducedFont() {
    if (reducedForWidth_ == bin_.ColWidth) return;
    reducedFont_ = ReducedCellFont(cellFont_, bin_.ColWidth);
    needsReduction_ = reducedFont_.pixelSize() != cellFont_.pixelSize();
    reducedForWidth_ = bin_.ColWidth;
    texts_[0].clear();
    texts_[1].clear();
}

void TfrSiLoBin::paintEvent(QPaintEvent* event) {
    // Every pixel is painted once, apart from the lines and the text: the
    // margins around the grid, then each cell's content, then the grid lines.
    QPainter painter(this);
    const QPalette& pal = palette();
    const int w = bin_.ColWidth;
    const int h = bin_.RowHeight();
    const bool hasGrid = bin_.RowCount() > 0 && h > 0 && w > 0;
    const QRect grid = hasGrid ? QRect(kGridLeft, kGridTop, bin_.ColCount() * w, bin_.RowCount() * h) : QRect();
    if (hasGrid) {
        const QRect lined = grid.adjusted(0, 0, 1, 1);  // with the closing lines
        const QColor face = pal.color(QPalette::Button);
        painter.fillRect(QRect(0, 0, width(), lined.top()), face);
        painter.fillRect(QRect(0, lined.bottom() + 1, width(), height() - lined.bottom() - 1), face);
        painter.fillRect(QRect(0, lined.top(), lined.left(), lined.height()), face);
        painter.fillRect(QRect(lined.right() + 1, lined.top(), width() - lined.right() - 1, lined.height()), face);
    } else {
        painter.fillRect(rect(), pal.color(QPalette::Button));
    }
    PaintFrame(painter);
    if (!hasGrid) return;

    EnsureReducedFont();
    const QRect dirty = event->rect().intersected(grid);
    if (!dirty.isEmpty()) {
        // Only the cells the repaint touches.
        const int r0 = (dirty.top() - kGridTop) / h;
        const int r1 = std::min((dirty.bottom() - kGridTop) / h, bin_.RowCount() - 1);
        const int c0 = (dirty.left() - kGridLeft) / w;
        const int c1 = std::min((dirty.right() - kGridLeft) / w, bin_.ColCount() - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) PaintCell(painter, r, c);
    }

    // Grid lines: the left and top line of every cell and the closing ones.
    // Lines and outlines are filled rectangles: the raster engine fills a
    // rectangle far faster than it strokes a line.
    const QColor line = pal.color(QPalette::Mid);
    for (int c = 0; c <= bin_.ColCount(); ++c)
        painter.fillRect(kGridLeft + c * w, grid.top(), 1, grid.height() + 1, line);
    for (int r = 0; r <= bin_.RowCount(); ++r)
        painter.fillRect(grid.left(), kGridTop + r * h, grid.width() + 1, 1, line);

    if (hasFocus() && HasCurrentCell()) {
        // The style draws its focus rectangle only after keyboard use; the
        // focused cell must show at all times.
        const QRect cell = CellRect(currentRow_, currentCol_);
        Outline(painter, cell.adjusted(1, 1, 0, 0), kFocusPen, pal.color(QPalette::Highlight));
    }
}

void TfrSiLoBin::PaintFrame(QPainter& painter) {
    const QPalette& pal = palette();
    Outline(painter, rect(), 1, pal.color(QPalette::Dark));

    const QString caption = QString::fromStdString(bin_.Caption);
    const QRect strip(6, 0, width() - 12, kGridTop);
    if (caption.isEmpty() || strip.width() <= 0) return;
    if (caption != captionText_ || strip.width() != captionWidth_ || font() != captionFont_) {
        captionText_ = caption;
        captionWidth_ = strip.width();
        captionFont_ = font();
        captionLaid_ = QStaticText(QFontMetrics(font()).elidedText(caption, Qt::ElideRight, strip.width()));
        captionLaid_.setTextFormat(Qt::PlainText);
        captionLaid_.prepare(QTransform(), font());
    }
    painter.setFont(font());
    painter.setPen(pal.color(QPalette::WindowText));
    const int y = strip.top() + static_cast<int>((strip.height() - captionLaid_.size().height()) / 2);
    painter.drawStaticText(QPoint(strip.left(), y), captionLaid_);
}

void TfrSiLoBin::PaintCell(QPainter& painter, int row, int col) {
    const QRect cell = CellRect(row, col);
    // The cell's left column and top row belong to the grid lines.
    const QRect content(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() - 1);
    const TSilos* silo = bin_.SiloAt(row, col);
    const int count = silo ? silo->SensorCount() : 0;
    if (!silo || count == 0) {
        painter.fillRect(content, palette().color(QPalette::Button));
        if (!silo) return;
    }

    const SeriesSettings& series = host_.Series ? *host_.Series : DefaultSeries();
    const QColor background = palette().color(QPalette::Base);
    QColor middle = background;
    if (count > 0) {
        // Band k of the cell fills rows T + k*b + 1 .. T + (k+1)*b - 1, the
        // highest sensor at the top; the row after each band, and the rows
        // below the last, keep the grid's background.
        const int b = cell.height() / count;
        const int middleBand = std::min(count - 1, (cell.height() / 2) / std::max(b, 1));
        for (int k = 0; k < count; ++k) {
            const TTIT* sensor = silo->SensorAt(count - 1 - k);
            const QColor colour = ToQColor(sensor->StateColor(series));
            const int top = cell.top() + k * b + 1;
            painter.fillRect(content.left(), top, content.width(), b - 1, colour);
            // No value (the shown poll did not include the sensor) is a
            // darker green than a normal reading; the hatch tells them apart
            // at a glance.
            if (sensor->InUse && sensor->Off != 0 && sensor->CurrentValue() == kNoValue)
                painter.fillRect(content.left(), top, content.width(), b - 1, NoValueHatch());
            if (k + 1 < count) painter.fillRect(content.left(), top + b - 1, content.width(), 1, background);
            if (k == middleBand) middle = colour;
        }
        const int rest = cell.top() + count * b;
        painter.fillRect(content.left(), rest, content.width(), cell.bottom() + 1 - rest, background);
    }

    if (host_.AlarmMark && host_.AlarmMark(silo)) {
        // Dashes of black on white along the cell's inner edge: seen on any
        // band colour, and without colour at all (a grey screen, a
        // printout), while the name in the middle stays readable.
        DashedFrame(painter, content, kAlarmPen, kAlarmDash);
    }

    if (silo->Selected) {
        // From one pixel inside the cell's edge, outlined in the pen's black.
        const QRect mark(cell.left() + 1, cell.top() + 1, kMarkWidth, cell.height() - 2);
        painter.fillRect(mark.adjusted(kMarkPen, kMarkPen, -kMarkPen, -kMarkPen), Qt::yellow);
        Outline(painter, mark, kMarkPen, Qt::black);
    }

    const CellText text = CellTextFor(NameOf(*silo), needsReduction_);
    if (text.text.isEmpty()) return;
    const QFont& font = text.reduced ? reducedFont_ : cellFont_;
    QHash<QString, QStaticText>& cache = texts_[text.reduced ? 1 : 0];
    auto laid = cache.constFind(text.text);
    if (laid == cache.constEnd()) {
        if (cache.size() >= kMaxCachedTexts) cache.clear();
        QStaticText fresh(text.text);
        fresh.setTextFormat(Qt::PlainText);
        fresh.prepare(QTransform(), font);
        laid = cache.insert(text.text, fresh);
    }
    const QSizeF size = laid->size();
    const QPoint at(content.left() + static_cast<int>((content.width() - size.width()) / 2),
                    content.top() + static_cast<int>((content.height() - size.height()) / 2));
    // A long name in a column wide enough for "WWWW" may still not fit.
    const bool clip = size.width() > content.width();
    if (clip) painter.setClipRect(content);
    painter.setFont(font);
    painter.setPen(qGray(middle.rgb()) < kDarkBand ? Qt::white : Qt::black);
    painter.drawStaticText(at, *laid);
    if (clip) painter.setClipping(false);
}

bool TfrSiLoBin::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = 0, col = 0;
        const TSilos* silo = CellAt(help->pos(), row, col) ? bin_.SiloAt(row, col) : nullptr;
        if (silo)
            QToolTip::showText(help->globalPos(), NameOf(*silo), this, CellRect(row, col));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ------------------------------------------------------------------ mouse

void TfrSiLoBin::mousePressEvent(QMouseEvent* event) {
    int row = 0, col = 0;
    const bool inGrid = CellAt(event->position().toPoint(), row, col);
    if (!inGrid && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift-drag on the caption or the border moves the box.
        dragging_ = true;
        dragPoint_ = event->globalPosition().toPoint();
        dragRect_ = geometry();
        setCursor(Qt::SizeAllCursor);
        if (parentWidget()) {
            if (!outline_) outline_ = new QRubberBand(QRubberBand::Rectangle, parentWidget());
            outline_->setGeometry(dragRect_);
            outline_->show();
            outline_->raise();
        }
        return;
    }
    if (inGrid && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        if (hasFocus()) {
            SetCurrentCell(row, col);
        } else {
            // Taking the focus runs the focus change, once, for the new cell.
            MoveCurrent(row, col);
            setFocus(Qt::MouseFocusReason);
        }
    }
}

void TfrSiLoBin::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint point = event->globalPosition().toPoint();
    dragRect_.translate(point - dragPoint_);
    dragPoint_ = point;
    if (outline_) outline_->setGeometry(dragRect_);
}

void TfrSiLoBin::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_) return;
    dragging_ = false;
    if (outline_) outline_->hide();
    unsetCursor();
    // A box dropped past the board's top or left edge would be out of reach.
    const QPoint to(std::max(dragRect_.left(), 0), std::max(dragRect_.top(), 0));
    if (to != QPoint(bin_.Left, bin_.Top)) {
        bin_.Left = to.x();
        bin_.Top = to.y();
        move(to);
        emit layoutChanged();
    }
}

void TfrSiLoBin::mouseDoubleClickEvent(QMouseEvent* event) {
    int row = 0, col = 0;
    if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint(), row, col)) {
        if (bin_.ToggleSelected(row, col)) UpdateRow(row);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// --------------------------------------------------------------- keyboard

void TfrSiLoBin::keyPressEvent(QKeyEvent* event) {
    if (!HasCurrentCell()) {
        QWidget::keyPressEvent(event);
        return;
    }
    int row = currentRow_, col = currentCol_;
    switch (event->key()) {
        case Qt::Key_Left: --col; break;
        case Qt::Key_Right: ++col; break;
        case Qt::Key_Up: --row; break;
        case Qt::Key_Down: ++row; break;
        case Qt::Key_Home: col = 0; break;
        case Qt::Key_End: col = bin_.ColCount() - 1; break;
        case Qt::Key_PageUp: row = 0; break;
        case Qt::Key_PageDown: row = bin_.RowCount() - 1; break;
        default: QWidget::keyPressEvent(event); return;
    }
    row = std::clamp(row, 0, bin_.RowCount() - 1);
    col = std::clamp(col, 0, bin_.ColCount() - 1);
    if (row != currentRow_ || col != currentCol_) SetCurrentCell(row, col);
}

void TfrSiLoBin::focusInEvent(QFocusEvent* event) {
    UpdateCell(currentRow_, currentCol_);
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        EmitFocusChange(true);
        return;
    }
    // The program put the focus here (a page shown again, the pointer over
    // the board): the building the operator chose takes it back, and the
    // detail view and the graph stay with its silo.
    const QPointer<QWidget> chosen = host_.Chosen;
    if (chosen && chosen != this) {
        const QPointer<TfrSiLoBin> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, chosen] {
                if (self && chosen && self->hasFocus() && chosen->isVisible()) chosen->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return;
    }
    // Coming back from another window or a menu returns the focus to the grid
    // that had it: the detail view and the graph show it already.
    const bool returning = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (!returning || !focusReported_) EmitFocusChange(chosen == this);
}

void TfrSiLoBin::focusOutEvent(QFocusEvent* event) {
    UpdateCell(currentRow_, currentCol_);
    QWidget::focusOutEvent(event);
}

// ---------------------------------------------------------------- actions

void TfrSiLoBin::contextMenuEvent(QContextMenuEvent* event) {
    UpdateActions();
    menu_->exec(event->globalPos());
}

void TfrSiLoBin::UpdateActions() {
    const bool admin = host_.Admin();
    const bool cell = HasCurrentCell();
    const bool silo = FocusedSilo() != nullptr;
    acParam_->setEnabled(admin);
    acSilosParam_->setEnabled(silo);
    acConnect_->setEnabled(cell && admin);
    acDisconnect_->setEnabled(silo && admin);
    for (QAction* a : {acSelRow_, acUnSelRow_, acSelCol_, acUnSelCol_}) a->setEnabled(cell);
}

bool TfrSiLoBin::RunAction(QAction* action) {
    // The rights or the cell may have changed since the menu was shown.
    UpdateActions();
    return action->isEnabled();
}

void TfrSiLoBin::EditBuilding() {
    auto* dialog = new TfmSiloBinParam(bin_, this);
    bool restack = false;
    if (!RunDialog(this, dialog, host_.Ini, "TfmSiloBinParam", {}, [&] { restack = dialog->Store(bin_); }))
        return;
    reducedForWidth_ = -1;
    SyncGeometry();
    emit captionChanged();
    emit layoutChanged();
    if (restack) emit restackRequested();
}

void TfrSiLoBin::EditSilo() {
    TSilos* silo = FocusedSilo();
    if (!silo) return;
    auto* dialog = new TfmSilosParam(*silo, bin_.Number, host_.NamesEditable, this);
    if (!RunDialog(this, dialog, host_.Ini, "TfmSilosParam", {}, [&] { dialog->Store(*silo); })) return;
    UpdateCell(currentRow_, currentCol_);
    emit layoutChanged();
}

void TfrSiLoBin::ConnectSilo() {
    if (!host_.Board) return;
    auto* dialog = new TfmSelectSilos(*host_.Board, host_.Ini, this);
    TSilos* chosen = nullptr;
    if (!RunDialog(this, dialog, host_.Ini, "TfmSelectSilos", {.size = true},
                   [&] { chosen = dialog->ChosenSilo(); }) ||
        !chosen)
        return;
    bin_.PlaceSilo(currentRow_, currentCol_, chosen);
    UpdateCell(currentRow_, currentCol_);
    EmitFocusChange();
    emit layoutChanged();
}

void TfrSiLoBin::DisconnectSilo() {
    bin_.DisconnectSilo(currentRow_, currentCol_);
    UpdateRow(currentRow_);
    EmitFocusChange();
    emit layoutChanged();
}

void TfrSiLoBin::SelectRow(bool selected) {
    bin_.SelectRow(currentRow_, selected);
    UpdateRow(currentRow_);
}

void TfrSiLoBin::SelectColumn(bool selected) {
    bin_.SelectColumn(currentCol_, selected);
    update(CellRect(0, currentCol_).united(CellRect(bin_.RowCount() - 1, currentCol_)));
}

}  // namespace silotherm
