// TfmMain: the actions that open dialogs - users, site details, the
// procedure, the schedule, autorun, the port's parameters, About.
#include <QAction>
#include <QApplication>

#include "app/aboutdialog.h"
#include "app/equipmentdialog.h"
#include "app/localunitdialog.h"
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/notifydialog.h"
#include "app/panels.h"
#include "app/proceduredialog.h"
#include "app/scheduledialog.h"
#include "app/sitedialog.h"
#include "app/userdialog.h"
#include "common/msgline.h"
#include "settings/autorun.h"
#include "views/historyview.h"
#include "views/siloboardview.h"
#include "views/windowplacement.h"

namespace silotherm {

// "Выбрать пользователя..." from the menu: a failure is a red line, and the
// user logged in before stays.
void TfmMain::SelectUser() { Login(); }

// "Изменить...": the chosen user takes the dialog's name, password and flag.
void TfmMain::ChangeUser() {
    if (users_.Count() == 0) return;
    TfmUser chooser(users_, TfmUser::Mode::Choose, &ini_, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const size_t index = chooser.Answer().user;
    TUser& user = users_.At(index);
    TfmPassWord dialog(QString::fromStdString(user.Name()), user.Administrator(), TfmPassWord::Purpose::Change,
                       this);
    DialogPlacement place(dialog, &ini_, "TfmPassWord");
    if (dialog.exec() != QDialog::Accepted) return;
    user.SetName(dialog.Name().toStdString());
    user.SetPassword(dialog.Password().toStdString());
    user.SetAdministrator(dialog.Administrator());
    AdministratorChanged();
    web_.SetUsers(users_);
}

// "Добавить...": appended as the dialog leaves it.
void TfmMain::AddUser() {
    TfmPassWord dialog(QString(), false, TfmPassWord::Purpose::Add, this);
    DialogPlacement place(dialog, &ini_, "TfmPassWord");
    if (dialog.exec() != QDialog::Accepted) return;
    users_.Add(TUser(dialog.Name().toStdString(), dialog.Administrator(), dialog.Password().toStdString()));
    web_.SetUsers(users_);
}

// "Удалить...": the chosen user goes; when it was the one logged in, the
// login runs as at start-up (No closes the program).
void TfmMain::DeleteUser() {
    if (users_.Count() == 0) return;
    TfmUser chooser(users_, TfmUser::Mode::Choose, &ini_, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const size_t index = chooser.Answer().user;
    const bool wasCurrent = users_.CurrentIndex() == static_cast<int>(index);
    users_.Remove(index);
    AdministratorChanged();
    web_.SetUsers(users_);
    if (wasCurrent) LoginRepeating();
}

// What the administrator flag governs beyond the action table.
void TfmMain::AdministratorChanged() {
    const bool admin = users_.IsAdministrator();
    acReportTime_->setVisible(admin);
    historyView_->SetAdministrator(admin);
    if (!admin && Action(QStringLiteral("acEdit"))->isChecked()) {
        Action(QStringLiteral("acEdit"))->setChecked(false);
        boardView_->SetNamesEditable(false);
    }
    IdleUpdate();
}

void TfmMain::EditSiteDetails() {
    TfmProp dialog(settings_.Site, this);
    DialogPlacement place(dialog, &ini_, "TfmProp");
    if (dialog.exec() != QDialog::Accepted) return;
    settings_.Site = dialog.Details();
    // The web view's title is the elevator's name.
    PublishWeb();
}

// A damaged procedure opens as far as it could be read, with what is wrong
// under it; the one the operator saves replaces it.
void TfmMain::EditProcedure() {
    TfmProcedure dialog(QString::fromStdString(settings_.Procedure), this);
    if (!settings_.ProcedureDamage.empty()) dialog.ShowProblem(QString::fromStdString(settings_.ProcedureDamage));
    DialogPlacement place(dialog, &ini_, "TfmProcedure", {.size = true});
    if (dialog.exec() != QDialog::Accepted) return;
    settings_.Procedure = dialog.Text().toStdString();
    settings_.ProcedureDamage.clear();
}

void TfmMain::EditSchedule() {
    TfmTimerParam dialog(schedule_, ini_, [this] { StoreSchedule(); }, this);
    DialogPlacement place(dialog, &ini_, "TfmTimerParam");
    dialog.exec();
    IdleUpdate();
}

// Checked exactly while the autorun entry exists.
void TfmMain::ToggleAutorunAction() {
    QAction* action = Action(QStringLiteral("acAutoRun"));
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::vector<std::string> args = options_.Args;
    try {
        action->setChecked(ToggleAutorun(program, args));
    } catch (...) {
        action->setChecked(AutorunRegistered());
        throw;
    }
}

void TfmMain::ConfigurePort() {
    if (port_.Configure()) UpdatePortPanels();
}

namespace {

// While a controller dialog is open no poll starts.
class ControllerDialogScope {
public:
    explicit ControllerDialogScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ControllerDialogScope() { flag_ = false; }
    ControllerDialogScope(const ControllerDialogScope&) = delete;
    ControllerDialogScope& operator=(const ControllerDialogScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// The settings come back only when the dialog is confirmed.
void TfmMain::EditEquipment() {
    const ControllerDialogScope scope(controllerDialogOpen_);
    TfmControllers dialog(settings_, port_, this);
    DialogPlacement place(dialog, &ini_, "TfmControllers");
    if (dialog.exec() == QDialog::Accepted) dialog.Store(settings_);
}

void TfmMain::SwitchLocalUnit() {
    if (!mbDrive_) mbDrive_ = new TfmMBDrive(this);
    const ControllerDialogScope scope(controllerDialogOpen_);
    mbDrive_->Prepare(plant_->UnitCount(), &port_, settings_.Timing.TimeoutGetData, settings_.Modes.NoCom);
    DialogPlacement place(*mbDrive_, &ini_, "TfmMBDrive");
    mbDrive_->exec();
}

void TfmMain::EditNotifications() {
    TfmOverley dialog(settings_.Notify, settings_.Series, this);
    DialogPlacement place(dialog, &ini_, "TfmOverley");
    if (dialog.exec() == QDialog::Accepted) settings_.Notify = dialog.Result();
}

void TfmMain::ShowAbout() {
    TfmAbout dialog(QCoreApplication::applicationFilePath(), this);
    dialog.exec();
}

}  // namespace silotherm
