/*
 * Draws the board background and keeps the list of building frames placed on it. paintEvent fills
 * only the damaged rectangle and draws grid lines at multiples of kBoardGridStep inside it.
 * ContentSize spans the frames' lower right corners, and enterEvent gives focus to the first frame
 * when none holds it.
 */
#include "views/binpanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "views/framesilobin.h"

namespace silotherm {

TBinPanel::TBinPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TBinPanel"));
    // Each dirty pixel is filled in paintEvent, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TBinPanel::BoardColour() { return QColor(0x70, 0x80, 0x90); }

void TBinPanel::ClearFrames() {
    std::vector<TfrSiLoBin*> frames;
    // frames_ is emptied before any frame is deleted, so the panel never lists a frame being
    // destroyed.
    frames.swap(frames_);
    for (TfrSiLoBin* frame : frames) delete frame;
}

QSize TBinPanel::ContentSize() const {
    QSize size;
    // With no frames the result stays an invalid QSize.
    for (const TfrSiLoBin* frame : frames_)
        size = size.expandedTo(QSize(frame->x() + frame->width(), frame->y() + frame->height()));
    return size;
}

void TBinPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, BoardColour());
    // Lines as filled rectangles: much faster than stroking on the raster engine.
    const QColor line = palette().color(QPalette::Button);
    // Rounds up to the next multiple of the step. Example: a dirty left edge of 120 starts at 150;
    // an edge of 0 gives 0, and the max below skips that line at the border.
    const int firstX = (dirty.left() + kBoardGridStep - 1) / kBoardGridStep * kBoardGridStep;
    for (int x = std::max(firstX, kBoardGridStep); x <= dirty.right() && x < width(); x += kBoardGridStep)
        painter.fillRect(x, dirty.top(), 1, dirty.height(), line);
    const int firstY = (dirty.top() + kBoardGridStep - 1) / kBoardGridStep * kBoardGridStep;
    for (int y = std::max(firstY, kBoardGridStep); y <= dirty.bottom() && y < height(); y += kBoardGridStep)
        painter.fillRect(dirty.left(), y, dirty.width(), 1, line);
}

void TBinPanel::enterEvent(QEnterEvent* event) {
    bool focused = false;
    for (const TfrSiLoBin* frame : frames_) focused = focused || frame->hasFocus();
    if (!focused && !frames_.empty()) frames_.front()->setFocus(Qt::OtherFocusReason);
    QWidget::enterEvent(event);
}

}  // namespace silotherm
