/*
 * A modal form for a user's name, password, repeated password and administrator flag; its accept
 * override decides whether the dialog may close. accept first refuses a name containing control
 * characters by showing lbProblem_. It then requires the two password fields to be equal, and
 * otherwise shows lbMismatch_ and focuses the repeat field. The mismatch label hides again as soon
 * as either password field is edited, and MismatchText returns its text only while it is shown.
 */
#include "app/userdialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/users.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

TfmPassWord::TfmPassWord(const QString& name, bool administrator, Purpose purpose, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfmPassWord"));
    setWindowTitle(QStringLiteral("Пользователь"));
    edName_ = new QLineEdit(name, this);
    edName_->setObjectName(QStringLiteral("edName"));
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName(QStringLiteral("edPassword"));
    edPassword_->setEchoMode(QLineEdit::Password);
    edRepeat_ = new QLineEdit(this);
    edRepeat_->setObjectName(QStringLiteral("edRepeat"));
    edRepeat_->setEchoMode(QLineEdit::Password);
    chAdmin_ = new QCheckBox(QStringLiteral("Является администратором"), this);
    chAdmin_->setObjectName(QStringLiteral("chAdmin"));
    chAdmin_->setChecked(administrator);
    lbMismatch_ = new QLabel(QStringLiteral("Пароли не совпадают"), this);
    lbMismatch_->setObjectName(QStringLiteral("lbMismatch"));
    QPalette red = lbMismatch_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbMismatch_->setPalette(red);
    // Hidden but keeping its place: the dialog does not jump when it shows.
    QSizePolicy keep = lbMismatch_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lbMismatch_->setSizePolicy(keep);
    lbMismatch_->hide();
    // textEdited fires only for the user's own typing, not for setText, so only the user's edits
    // clear the warning.
    for (QLineEdit* field : {edPassword_, edRepeat_})
        connect(field, &QLineEdit::textEdited, lbMismatch_, &QWidget::hide);

    lbProblem_ = new QLabel(this);
    lbProblem_->setObjectName(QStringLiteral("lbProblem"));
    lbProblem_->setWordWrap(true);
    QPalette palette = lbProblem_->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lbProblem_->setPalette(palette);
    lbProblem_->hide();

    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(edRepeat_, 1);
    repeatRow->addWidget(lbMismatch_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), edName_);
    form->addRow(QStringLiteral("Пароль:"), edPassword_);
    form->addRow(QStringLiteral("Повтор пароля:"), repeatRow);
    form->addRow(QString(), chAdmin_);
    // Only the confirm button's caption depends on purpose; its object name btChange is the same
    // in both cases.
    const bool adding = purpose == Purpose::Add;
    const DialogButtons buttons =
        MakeDialogButtons(this, adding ? QStringLiteral("Добавить") : QStringLiteral("Изменить"),
                          QStringLiteral("btChange"), QStringLiteral("Закрыть"), QStringLiteral("btClose"));
    btConfirm_ = buttons.confirm;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbProblem_);
    layout->addLayout(buttons.row);
    setMinimumWidth(420);
    FitTitle(this);
}

// Returned untrimmed, which is the exact text that accept checks.
QString TfmPassWord::Name() const { return edName_->text(); }
QString TfmPassWord::Password() const { return edPassword_->text(); }
bool TfmPassWord::Administrator() const { return chAdmin_->isChecked(); }
QString TfmPassWord::MismatchText() const { return lbMismatch_->isHidden() ? QString() : lbMismatch_->text(); }

void TfmPassWord::accept() {
    // The name is checked before the passwords, so a bad name is reported even when the passwords
    // also differ, and the mismatch label is left as it was.
    if (HasControlCharacters(Name().toStdString())) {
        lbProblem_->setText(QString::fromUtf8(kUserNameControlMessage));
        lbProblem_->show();
        return;
    }
    // Hidden once the name passes, so an earlier name problem does not stay next to a password
    // mismatch.
    lbProblem_->hide();
    // The comparison is exact, so an empty password with an empty repeat passes.
    if (edPassword_->text() != edRepeat_->text()) {
        lbMismatch_->show();
        edRepeat_->setFocus();
        // The repeated password is selected so that typing replaces it at once.
        edRepeat_->selectAll();
        return;
    }
    QDialog::accept();
}

}  // namespace silotherm
