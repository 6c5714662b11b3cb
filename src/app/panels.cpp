#include "app/panels.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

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
    const int wanted = TextWidth(text) + padding;
    if (wanted > minimumWidth()) setMinimumWidth(wanted);
    return true;
}

void TPanelLabel::SetTextAndFit(const QString& text, int padding) {
    setText(text);
    setMinimumWidth(TextWidth(text) + padding);
}

void TPanelLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

void TPanelLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit contextMenuAt(event->globalPos());
}

TAirStrip::TAirStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("stAir"));
    // The panels widen with their texts but never hold the window wider
    // than the operator wants it: what does not fit is cut at the right.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(2);
    struct PanelDef {
        const char* name;
        const char* text;
        int width;
        Qt::Alignment alignment;
    };
    const PanelDef panels[] = {
        {"pnAirCaption", "Температура воздуха", 0, Qt::AlignRight},
        {"pnAir", "", 90, Qt::AlignLeft},
        {"pnMaxCaption", "Максимальная температура", 0, Qt::AlignRight},
        {"pnMax", "", 50, Qt::AlignLeft},
        {"pnSchedule", "", 0, Qt::AlignLeft},
    };
    for (const PanelDef& s : panels) {
        auto* panel = new TPanelLabel(QString::fromLatin1(s.name), s.width, s.alignment, this);
        if (*s.text) {
            panel->setText(QString::fromUtf8(s.text));
            panel->setFixedWidth(panel->TextWidth(panel->text()) + 12);
        }
        panels_.push_back(panel);
        layout->addWidget(panel, s.name == panels[4].name ? 1 : 0);
    }
}

}  // namespace silotherm
