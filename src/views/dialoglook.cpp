#include "views/dialoglook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace silotherm {

namespace {
// The title bar's icon, its buttons and the margins around the title, as
// the common window managers draw them, with a little to spare.
constexpr int kTitleBarRoom = 160;
}  // namespace

int TitleWidth(const QWidget* window) {
    // Title bars draw in the system font, mostly bold.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarRoom;
}

void FitTitle(QWidget* window) {
    int wanted = TitleWidth(window);
    if (const QLayout* layout = window->layout()) wanted = std::max(wanted, layout->totalMinimumSize().width());
    if (window->maximumWidth() < wanted) window->setMaximumWidth(wanted);
    if (window->minimumWidth() < wanted) window->setMinimumWidth(wanted);
}

void ShowReadOnly(QWidget* field) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
}

}  // namespace silotherm
