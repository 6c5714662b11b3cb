/*
 * Keeps a 0x00BBGGRR colour, paints it as a swatch over the styled button face, and opens the
 * colour dialog on click. After construction, SetColour is the one path that changes the colour
 * and the only place that emits colourChanged.
 */
#include "views/colorbutton.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "views/qtcolor.h"

namespace silotherm {

TColorButton::TColorButton(uint32_t colour, QWidget* parent) : QPushButton(parent), colour_(colour) {
    setToolTip(QStringLiteral("Выбрать цвет"));
    connect(this, &QPushButton::clicked, this, &TColorButton::Pick);
}

void TColorButton::SetColour(uint32_t colour) {
    // An unchanged colour neither repaints nor emits, so a picker confirmed on the same colour
    // sends no signal.
    if (colour == colour_) return;
    colour_ = colour;
    update();
    emit colourChanged(colour_);
}

QSize TColorButton::sizeHint() const {
    const QSize base = QPushButton::sizeHint();
    // The button is twice as wide as its standard height, but never narrower than 48 pixels.
    return {std::max(base.height() * 2, 48), base.height()};
}

void TColorButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);
    // The swatch fills the button's face inside its frame, outlined so that
    // a colour close to the face still shows where it ends.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 2, -2, -2);
    QColor fill = ToQColor(colour_);
    // A disabled button shows its colour washed out at alpha 110 of 255.
    if (!isEnabled()) fill.setAlpha(110);
    painter.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText)));
    painter.setBrush(fill);
    painter.drawRect(face.adjusted(0, 0, -1, -1));
}

void TColorButton::Pick() {
    const QColor chosen = QColorDialog::getColor(ToQColor(colour_), this);
    if (chosen.isValid()) SetColour(FromQColor(chosen));
}

}  // namespace silotherm
