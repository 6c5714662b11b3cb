// The user-selection dialog "Пользователь" (TfmUser): the users in list
// order and a masked password field. "OK" closes it only while a name is
// chosen. The login checks the password (TUserList::Login); "Изменить..." and
// "Удалить..." only choose a user, without a password.
//
// It opens on the user logged in (before the first login: the user chosen
// last time, else the first). It keeps its place and the last chosen user
// in section "TfmUser" ("Left", "Top", "ItemIndex").
#pragma once

#include <QDialog>

#include "settings/users.h"

class QComboBox;
class QLineEdit;

namespace silotherm {

class IniFile;

class TfmUser : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Login, Choose };

    TfmUser(const TUserList& users, Mode mode, IniFile* ini, QWidget* parent = nullptr);
    ~TfmUser() override;

    // The chosen user and the typed password (after "OK").
    LoginAnswer Answer() const;

    void accept() override;

    QComboBox* UserList() const { return cbUser_; }
    QLineEdit* PasswordField() const { return edPassword_; }

private:
    IniFile* ini_;
    QComboBox* cbUser_;
    QLineEdit* edPassword_;
};

}  // namespace silotherm
