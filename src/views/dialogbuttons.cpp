/*
 * Creates the confirming and cancelling buttons as children of the dialog and connects them to
 * accept and reject. The returned layout has no parent, so the caller must add it to the dialog's
 * own layout.
 */
#include "views/dialogbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace silotherm {

DialogButtons MakeDialogButtons(QDialog* dialog, const QString& confirmText, const QString& confirmName,
                                const QString& cancelText, const QString& cancelName, bool confirmAccepts) {
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(confirmName);
    confirm->setDefault(true);
    auto* cancel = new QPushButton(cancelText, dialog);
    cancel->setObjectName(cancelName);
    // Without this connection, the confirming button stays the default button for Enter but does
    // not close the dialog.
    if (confirmAccepts) QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(confirm);
    row->addWidget(cancel);
    return {row, confirm, cancel};
}

}  // namespace silotherm
