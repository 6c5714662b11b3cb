// The user dialog "Пользователь" (TfmPassWord) of "Изменить..." and
// "Добавить...": name, password twice, the administrator flag. The
// confirming button ("Изменить", or "Добавить" for a new user) closes it
// only when the two password fields are exactly equal; otherwise it stays
// open and says "Пароли не совпадают" beside the repeated password until
// either field changes. A name with control characters keeps it open too,
// with a red line under the fields that says why.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace silotherm {

class TfmPassWord : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Change, Add };

    TfmPassWord(const QString& name, bool administrator, Purpose purpose, QWidget* parent = nullptr);

    QString Name() const;
    QString Password() const;
    bool Administrator() const;

    void accept() override;

    QLineEdit* NameField() const { return edName_; }
    QLineEdit* PasswordField() const { return edPassword_; }
    QLineEdit* RepeatField() const { return edRepeat_; }
    QCheckBox* AdminBox() const { return chAdmin_; }
    QLabel* ProblemLabel() const { return lbProblem_; }
    QPushButton* ConfirmButton() const { return btConfirm_; }
    // Empty while the passwords have not been found different.
    QString MismatchText() const;

private:
    QLineEdit* edName_;
    QLineEdit* edPassword_;
    QLineEdit* edRepeat_;
    QCheckBox* chAdmin_;
    QLabel* lbProblem_;
    QLabel* lbMismatch_;
    QPushButton* btConfirm_;
};

}  // namespace silotherm
