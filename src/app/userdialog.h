// The user dialog "Пользователь" (TfmPassWord) of "Изменить..." and
// "Добавить...": name, password twice, the administrator flag. "Изменить"
// closes it only when the two password fields are exactly equal; otherwise
// it stays open without a word. A name with control characters keeps it open
// too, with a red line under the fields that says why.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace silotherm {

class TfmPassWord : public QDialog {
    Q_OBJECT
public:
    TfmPassWord(const QString& name, bool administrator, QWidget* parent = nullptr);

    QString Name() const;
    QString Password() const;
    bool Administrator() const;

    void accept() override;

    QLineEdit* NameField() const { return edName_; }
    QLineEdit* PasswordField() const { return edPassword_; }
    QLineEdit* RepeatField() const { return edRepeat_; }
    QCheckBox* AdminBox() const { return chAdmin_; }
    QLabel* ProblemLabel() const { return lbProblem_; }

private:
    QLineEdit* edName_;
    QLineEdit* edPassword_;
    QLineEdit* edRepeat_;
    QCheckBox* chAdmin_;
    QLabel* lbProblem_;
};

}  // namespace silotherm
