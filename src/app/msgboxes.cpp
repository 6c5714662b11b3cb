/*
 * Modal message boxes titled with ProductName(): a warning with OK, and four Yes/No questions that
 * share Question and differ only in icon and default answer.
 */
#include "app/msgboxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/programinfo.h"

namespace silotherm {

void WarningBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, ProductName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("WarningBox"));
    box.exec();
}

namespace {

bool Question(QWidget* parent, QMessageBox::Icon icon, const QString& text,
              QMessageBox::StandardButton byDefault = QMessageBox::NoButton) {
    QMessageBox box(icon, ProductName(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    // Only a chosen default also makes Escape answer No; without one the box keeps its own
    // defaults.
    if (byDefault != QMessageBox::NoButton) {
        box.setDefaultButton(byDefault);
        box.setEscapeButton(QMessageBox::No);
    }
    // The standard buttons are relabelled after the box is built, so the box must hold both Yes
    // and No.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // Closing the box any way other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool WarningQuestion(QWidget* parent, const QString& text) { return Question(parent, QMessageBox::Warning, text); }

bool DestructiveQuestion(QWidget* parent, const QString& text) {
    return Question(parent, QMessageBox::Warning, text, QMessageBox::No);
}

bool ErrorQuestion(QWidget* parent, const QString& text) { return Question(parent, QMessageBox::Critical, text); }

bool PlainQuestion(QWidget* parent, const QString& text) { return Question(parent, QMessageBox::Question, text); }

}  // namespace silotherm
