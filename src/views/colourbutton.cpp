/*
 * Shows the colour as an icon swatch and opens the colour dialog on click. SetColour always
 * rebuilds the icon and emits, even for an unchanged colour and from the constructor.
 */
#include "views/colourbutton.h"

#include <QColorDialog>
#include <QPixmap>

#include "views/qtcolor.h"

namespace silotherm {

TColourButton::TColourButton(uint32_t colour, QWidget* parent) : QPushButton(parent), colour_(colour) {
    setIconSize(QSize(40, 14));
    setMinimumWidth(64);
    SetColour(colour);
    connect(this, &QPushButton::clicked, this, &TColourButton::Pick);
}

void TColourButton::SetColour(uint32_t colour) {
    // The top byte is dropped, so only the three colour bytes are kept and reported.
    colour_ = colour & 0xFFFFFF;
    QPixmap swatch(iconSize());
    swatch.fill(ToQColor(colour_));
    setIcon(QIcon(swatch));
    emit colourChanged(colour_);
}

void TColourButton::Pick() {
    const QColor chosen = QColorDialog::getColor(ToQColor(colour_), this);
    if (chosen.isValid()) SetColour(FromQColor(chosen));
}

}  // namespace silotherm
