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

namespace silotherm {

TfmPassWord::TfmPassWord(const QString& name, bool administrator, QWidget* parent) : QDialog(parent) {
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

    lbProblem_ = new QLabel(this);
    lbProblem_->setObjectName(QStringLiteral("lbProblem"));
    lbProblem_->setWordWrap(true);
    QPalette palette = lbProblem_->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lbProblem_->setPalette(palette);
    lbProblem_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), edName_);
    form->addRow(QStringLiteral("Пароль:"), edPassword_);
    form->addRow(QStringLiteral("Повтор пароля:"), edRepeat_);
    form->addRow(QString(), chAdmin_);
    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Изменить"), QStringLiteral("btChange"),
                                             QStringLiteral("Закрыть"), QStringLiteral("btClose")).row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbProblem_);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

QString TfmPassWord::Name() const { return edName_->text(); }
QString TfmPassWord::Password() const { return edPassword_->text(); }
bool TfmPassWord::Administrator() const { return chAdmin_->isChecked(); }

void TfmPassWord::accept() {
    if (HasControlCharacters(Name().toStdString())) {
        lbProblem_->setText(QString::fromUtf8(kUserNameControlMessage));
        lbProblem_->show();
        return;
    }
    lbProblem_->hide();
    if (edPassword_->text() != edRepeat_->text()) return;
    QDialog::accept();
}

}  // namespace silotherm
