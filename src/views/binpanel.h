// The board's background (TBinPanel): the board colour with a 50-pixel grid
// of button-face lines, the parent of the building frames. Coordinates on it
// are board coordinates, the ones the layout file keeps. When the mouse
// comes onto the background and no building's grid has the keyboard focus,
// the first grid takes it, so that the wheel scrolls the board at once.
// Main thread only.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

namespace silotherm {

class TfrSiLoBin;

inline constexpr int kBoardGridStep = 50;

class TBinPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBinPanel(QWidget* parent = nullptr);

    static QColor BoardColour();

    // The frames in board order (the panel is their parent).
    void AddFrame(TfrSiLoBin* frame) { frames_.push_back(frame); }
    const std::vector<TfrSiLoBin*>& Frames() const { return frames_; }
    // Destroys every frame.
    void ClearFrames();
    // The lower right corner of the frames, in board coordinates.
    QSize ContentSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    std::vector<TfrSiLoBin*> frames_;
};

}  // namespace silotherm
