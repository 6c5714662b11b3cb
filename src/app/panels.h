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
    // ignoring letter case; the panel then widens (never narrows) to the
    // text's width plus `padding`. True when the text was replaced.
    bool SetTextWidening(const QString& text, int padding);
    // The text and a width of the text's width plus `padding` (the port panel).
    void SetTextAndFit(const QString& text, int padding);
    int TextWidth(const QString& text) const;

signals:
    void doubleClicked();
    void contextMenuAt(const QPoint& globalPos);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// Under the board: "Температура воздуха", the air temperature, "Максимальная
// температура", the maximum temperature and the schedule status.
class TAirStrip : public QFrame {
    Q_OBJECT
public:
    explicit TAirStrip(QWidget* parent = nullptr);

    TPanelLabel* Panel(int index) const { return panels_[static_cast<size_t>(index)]; }
    // Panels 2, 4 and 5 (1-based, as the operator counts them).
    bool SetAirText(const QString& text) { return Panel(1)->SetTextWidening(text, 10); }
    bool SetMaxText(const QString& text) { return Panel(3)->SetTextWidening(text, 10); }
    bool SetScheduleText(const QString& text) { return Panel(4)->SetTextWidening(text, 10); }

private:
    std::vector<TPanelLabel*> panels_;
};

}  // namespace silotherm
