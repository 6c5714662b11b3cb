// A button that shows a colour and lets the operator pick another: a click
// opens the colour picker on the present colour; the choice replaces it, a
// cancelled picker leaves it. Colours go in and out as the program keeps
// them (0x00BBGGRR).
//
// Main thread only.
#pragma once

#include <QPushButton>
#include <cstdint>

namespace silotherm {

class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(uint32_t colour, QWidget* parent = nullptr);

    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);

    QSize sizeHint() const override;

signals:
    void colourChanged(uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Pick();

    uint32_t colour_;
};

}  // namespace silotherm
