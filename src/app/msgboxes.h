// The message boxes the program shows: only the questions of the close and
// login sequences, of what cannot be undone and of the controller dialogs, the
// port's warnings and "Сначала нужно остановить опрос". Everything else the
// operator learns from the message lines.
#pragma once

#include <QString>

class QWidget;

namespace silotherm {

void WarningBox(QWidget* parent, const QString& text);
// Yes/No with a warning icon; true for Yes.
bool WarningQuestion(QWidget* parent, const QString& text);
// Yes/No with a warning icon and No as the default answer, for what cannot
// be undone: Enter or Escape leaves things as they are. True for Yes.
bool DestructiveQuestion(QWidget* parent, const QString& text);
// Yes/No with an error icon; true for Yes.
bool ErrorQuestion(QWidget* parent, const QString& text);
// Yes/No with a question mark; true for Yes.
bool PlainQuestion(QWidget* parent, const QString& text);

}  // namespace silotherm
