// A button that shows a colour and picks another with the system's colour
// dialog. Colours as the program keeps them, 0x00BBGGRR. Main thread.
#pragma once

#include <QPushButton>
#include <cstdint>

namespace silotherm {

class TColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColourButton(uint32_t colour, QWidget* parent = nullptr);
    uint32_t Colour() const { return colour_; }
    void SetColour(uint32_t colour);

signals:
    void colourChanged(uint32_t colour);

private:
    void Pick();
    uint32_t colour_;
};

}  // namespace silotherm
