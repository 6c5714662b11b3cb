/*
 * Fills the combo box with the users' printable names in list order, picks the starting entry,
 * enables the password only for login, and restores the dialog's placement from the ini file.
 * accept refuses while no entry is chosen and records the choice under ItemIndex; the destructor
 * saves the placement.
 */
#include "app/logindialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/inifile.h"
#include "views/dialogbuttons.h"
#include "views/windowplacement.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {
constexpr char kSection[] = "TfmUser";
constexpr char kItemIndexKey[] = "ItemIndex";
}  // namespace

TfmUser::TfmUser(const TUserList& users, Mode mode, IniFile* ini, QWidget* parent) : QDialog(parent), ini_(ini) {
    setObjectName(QStringLiteral("TfmUser"));
    setWindowTitle(QStringLiteral("Пользователь"));
    cbUser_ = new QComboBox(this);
    cbUser_->setObjectName(QStringLiteral("cbUser"));
    for (size_t i = 0; i < users.Count(); ++i) cbUser_->addItem(QString::fromStdString(PrintableUserName(users.At(i).Name())));
    // The user logged in; before anybody is, the one chosen last time; a
    // list with nobody chosen would leave "OK" doing nothing.
    int chosen = users.CurrentIndex();
    if (chosen < 0 && ini_) chosen = ini_->ReadInteger(kSection, kItemIndexKey, -1);
    // An out-of-range index falls back to the first user: a stored 5 with three users gives 0; an
    // empty list gives -1.
    if (chosen < 0 || chosen >= cbUser_->count()) chosen = cbUser_->count() > 0 ? 0 : -1;
    cbUser_->setCurrentIndex(chosen);
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName(QStringLiteral("edPassword"));
    edPassword_->setEchoMode(QLineEdit::Password);
    // Choosing a user to change or delete asks for no password.
    edPassword_->setEnabled(mode == Mode::Login);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), cbUser_);
    form->addRow(QStringLiteral("Пароль:"), edPassword_);
    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK")).row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    FitTitle(this);
    if (ini_) RestorePlacement(*this, *ini_, kSection);
    // With a user already chosen, typing goes straight into the password.
    if (mode == Mode::Login && cbUser_->currentIndex() >= 0) edPassword_->setFocus();
}

TfmUser::~TfmUser() {
    if (ini_) SavePlacement(*this, *ini_, kSection);
}

LoginAnswer TfmUser::Answer() const {
    // Clamped to 0 when nothing is chosen; accept never lets that case through, so after OK the
    // index is real.
    return {static_cast<size_t>(std::max(cbUser_->currentIndex(), 0)), edPassword_->text().toStdString()};
}

void TfmUser::accept() {
    if (cbUser_->currentIndex() < 0) return;
    // Stored in both modes; it is the entry the dialog opens on while nobody is logged in.
    if (ini_) ini_->WriteInteger(kSection, kItemIndexKey, cbUser_->currentIndex());
    QDialog::accept();
}

}  // namespace silotherm
