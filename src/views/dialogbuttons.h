// The row of buttons at the foot of a dialog: the confirming button (the
// default one) and the cancelling one, right-aligned in that order, with the
// object names the tests find them by. Every dialog of the program ends the
// same way, so it is made in one place.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace silotherm {

struct DialogButtons {
    QHBoxLayout* row;
    QPushButton* confirm;
    QPushButton* cancel;
};

// The confirming button accepts the dialog and the cancelling one rejects it,
// unless confirmAccepts is false (the caller then decides when to accept).
DialogButtons MakeDialogButtons(QDialog* dialog, const QString& confirmText, const QString& confirmName,
                                const QString& cancelText = QStringLiteral("Отмена"),
                                const QString& cancelName = QStringLiteral("btCancel"),
                                bool confirmAccepts = true);

}  // namespace silotherm
