// Text panels of the status bar and of the air-temperature strip: sunken
// labels of a given width that report double-clicks and context-menu
// requests, and the strip of five panels under the board.
//
// Main thread only.
#pragma once

#include <QFrame>
#include <QLabel>
#include <vector>

namespace silotherm {

class TPanelLabel : public QLabel {
    Q_OBJECT
public:
    TPanelLabel(const QString& name, int width, Qt::Alignment alignment, QWidget* parent = nullptr);

    // The idle update's rule: the text is replaced only when it differs
    // ignoring letter case; the panel's wanted width then grows (never
    // shrinks) to the text's width plus `padding`. True when the text was
    // replaced.
    bool SetTextWidening(const QString& text, int padding);
    // The text and a width of the text's width plus `padding` (the port panel).
    void SetTextAndFit(const QString& text, int padding);
    int TextWidth(const QString& text) const;

    // A panel that may be narrower than its text shows it cut with "…"
    // where `mode` says, and the whole text in its tooltip.
    void SetElideMode(Qt::TextElideMode mode);
    // The width the panel asks for: its text whole.
    int WantedWidth() const { return wanted_; }
    void SetWantedWidth(int width) { wanted_ = width; }
    // The room the text has inside the frame, and what is drawn there.
    int TextRoom() const;
    QString ShownText() const;
    bool Elided() const { return ShownText() != text(); }

    // With an elide mode: the wanted width, and nothing as the minimum.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleClicked();
    void contextMenuAt(const QPoint& globalPos);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Indent() const;
    void UpdateToolTip();

    Qt::TextElideMode elide_ = Qt::ElideNone;
    int wanted_ = 0;
};

// Under the board: "Температура воздуха", the air temperature, "Максимальная
// температура", the maximum temperature and the schedule status.
//
// The strip never holds the window wide. When the five panels do not fit in
// one row the schedule status takes a row of its own; a panel that still
// does not fit shows its text cut, whole in its tooltip (the captions give
// way first, the values last; the schedule status keeps its time, at the
// end, by losing its middle).
class TAirStrip : public QFrame {
    Q_OBJECT
public:
    explicit TAirStrip(QWidget* parent = nullptr);

    TPanelLabel* Panel(int index) const { return panels_[static_cast<size_t>(index)]; }
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    int Rows() const { return rows_; }
    // Panels 2, 4 and 5 (1-based, as the operator counts them).
    bool SetAirText(const QString& text) { return Widen(1, text); }
    bool SetMaxText(const QString& text) { return Widen(3, text); }
    bool SetScheduleText(const QString& text) { return Widen(4, text); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Widen(int index, const QString& text);
    void Arrange();

    std::vector<TPanelLabel*> panels_;
    int rows_ = 1;
};

}  // namespace silotherm
