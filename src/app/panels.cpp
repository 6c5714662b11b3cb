#include "app/panels.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>

namespace silotherm {

TPanelLabel::TPanelLabel(const QString& name, int width, Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent) {
    setObjectName(name);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAlignment(alignment | Qt::AlignVCenter);
    setMargin(1);
    if (width > 0) setMinimumWidth(width);
}

int TPanelLabel::TextWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

bool TPanelLabel::SetTextWidening(const QString& text, int padding) {
    if (text.compare(this->text(), Qt::CaseInsensitive) == 0) return false;
    setText(text);
    wanted_ = std::max(wanted_, TextWidth(text) + padding);
    UpdateToolTip();
    return true;
}

void TPanelLabel::SetTextAndFit(const QString& text, int padding) {
    setText(text);
    if (elide_ == Qt::ElideNone) {
        setMinimumWidth(TextWidth(text) + padding);
        return;
    }
    wanted_ = TextWidth(text) + padding;
    UpdateToolTip();
    updateGeometry();
}

void TPanelLabel::SetElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    // A panel that may cut its text asks for its width instead of holding
    // it, so that a narrow window shrinks it rather than overlapping it.
    if (mode != Qt::ElideNone && minimumWidth() > 0) {
        wanted_ = std::max(wanted_, minimumWidth());
        setMinimumWidth(0);
    }
    UpdateToolTip();
    updateGeometry();
    update();
}

// A framed label keeps half an 'x' between its frame and the text on the
// side it is aligned to.
int TPanelLabel::Indent() const { return fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2; }

int TPanelLabel::TextRoom() const { return std::max(0, contentsRect().width() - 2 * margin() - Indent()); }

QString TPanelLabel::ShownText() const {
    if (elide_ == Qt::ElideNone) return text();
    return fontMetrics().elidedText(text(), elide_, TextRoom());
}

QSize TPanelLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    if (elide_ == Qt::ElideNone) return size;
    // The room TextRoom() leaves, which QLabel's own hint does not know of
    // (it keeps no indent for a centred text).
    const QMargins frame = contentsMargins();
    const int whole = TextWidth(text()) + 2 * margin() + Indent() + frame.left() + frame.right() + 1;
    size.setWidth(std::max({size.width(), wanted_, whole}));
    return size;
}

QSize TPanelLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    if (elide_ != Qt::ElideNone) size.setWidth(0);
    return size;
}

void TPanelLabel::UpdateToolTip() {
    if (elide_ == Qt::ElideNone) return;
    const QString tip = Elided() ? text() : QString();
    if (toolTip() != tip) setToolTip(tip);
}

void TPanelLabel::paintEvent(QPaintEvent* event) {
    if (elide_ == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event);  // the frame alone
    UpdateToolTip();  // setText() is no virtual: the text may be new
    QPainter painter(this);
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (alignment() & Qt::AlignRight)
        room.setRight(room.right() - Indent());
    else if (alignment() & Qt::AlignLeft)
        room.setLeft(room.left() + Indent());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(room, static_cast<int>(alignment()), ShownText());
}

void TPanelLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void TPanelLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

void TPanelLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit contextMenuAt(event->globalPos());
}

// ---- the air strip ----

namespace {

constexpr int kSpacing = 2;
constexpr int kMargin = 1;  // above and below the panels
constexpr int kCaptionPadding = 12;
constexpr int kValuePadding = 10;
constexpr int kSchedule = 4;

// Narrows `widths` (only the entries in `which`) by `excess` at most, each
// entry no lower than `floor`, in proportion to what each can give. Returns
// what is left of the excess.
int Narrow(std::array<int, 4>& widths, std::initializer_list<int> which, int excess, int floor) {
    int spare = 0;
    for (int i : which) spare += std::max(0, widths[static_cast<size_t>(i)] - floor);
    if (spare <= 0 || excess <= 0) return excess;
    const int take = std::min(excess, spare);
    int taken = 0;
    for (int i : which) {
        int& w = widths[static_cast<size_t>(i)];
        const int part = static_cast<int>(int64_t{take} * std::max(0, w - floor) / spare);
        w -= part;
        taken += part;
    }
    // What the rounding left, a pixel at a time.
    for (int i : which)
        for (int& w = widths[static_cast<size_t>(i)]; taken < take && w > floor; --w) ++taken;
    return excess - take;
}

}  // namespace

TAirStrip::TAirStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("stAir"));
    // The strip follows the window's width and never holds it wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    struct PanelDef {
        const char* name;
        const char* text;
        int width;
        Qt::Alignment alignment;
        Qt::TextElideMode elide;
    };
    const PanelDef panels[] = {
        {"pnAirCaption", "Температура воздуха", 0, Qt::AlignRight, Qt::ElideRight},
        {"pnAir", "", 90, Qt::AlignLeft, Qt::ElideRight},
        {"pnMaxCaption", "Максимальная температура", 0, Qt::AlignRight, Qt::ElideRight},
        {"pnMax", "", 50, Qt::AlignLeft, Qt::ElideRight},
        // The time of the next poll is at the end: the middle goes first.
        {"pnSchedule", "", 0, Qt::AlignLeft, Qt::ElideMiddle},
    };
    for (const PanelDef& s : panels) {
        auto* panel = new TPanelLabel(QString::fromLatin1(s.name), 0, s.alignment, this);
        panel->SetElideMode(s.elide);
        panel->SetWantedWidth(s.width);
        if (*s.text) panel->SetTextWidening(QString::fromUtf8(s.text), kCaptionPadding);
        panels_.push_back(panel);
    }
    setFixedHeight(panels_[0]->sizeHint().height() + 2 * kMargin);
}

bool TAirStrip::Widen(int index, const QString& text) {
    if (!Panel(index)->SetTextWidening(text, kValuePadding)) return false;
    Arrange();
    return true;
}

void TAirStrip::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Arrange();
}

void TAirStrip::Arrange() {
    const int width = this->width();
    const int rowHeight = panels_[0]->sizeHint().height();
    std::array<int, 4> widths{};
    int firstRow = 3 * kSpacing;
    for (int i = 0; i < 4; ++i) firstRow += widths[static_cast<size_t>(i)] = Panel(i)->WantedWidth();
    const int schedule = Panel(kSchedule)->WantedWidth();
    const int rows = firstRow + kSpacing + schedule <= width ? 1 : 2;
    if (rows == 2) {
        // Captions give way before the values; a panel keeps at least room
        // for "…" while there is any.
        const int floor = panels_[0]->TextWidth(QStringLiteral("…")) + kCaptionPadding;
        int excess = firstRow - width;
        excess = Narrow(widths, {0, 2}, excess, floor);
        excess = Narrow(widths, {1, 3}, excess, floor);
        excess = Narrow(widths, {0, 1, 2, 3}, excess, 0);
    }
    int x = 0;
    for (int i = 0; i < 4; ++i) {
        Panel(i)->setGeometry(x, kMargin, widths[static_cast<size_t>(i)], rowHeight);
        x += widths[static_cast<size_t>(i)] + kSpacing;
    }
    if (rows == 1)
        Panel(kSchedule)->setGeometry(x, kMargin, width - x, rowHeight);
    else
        Panel(kSchedule)->setGeometry(0, kMargin + rowHeight + kSpacing, width, rowHeight);
    if (rows != rows_) {
        rows_ = rows;
        setFixedHeight(rows * rowHeight + (rows - 1) * kSpacing + 2 * kMargin);
    }
}

}  // namespace silotherm
