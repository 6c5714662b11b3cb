// The main window from start to close: a fresh folder, the login and the
// user commands, the action table and its rules, errors as red lines, the
// air strip, the schedule dialog, and the close query.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "app/accelerators.h"
#include "app/backupdialog.h"
#include "app/logindialog.h"
#include "app/messagelist.h"
#include "app/panels.h"
#include "app/scheduledialog.h"
#include "app/userdialog.h"
#include "common/msgline.h"
#include "plant/datafile.h"
#include "settings/backup.h"
#include "settings/schedule.h"
#include "settings/users.h"
#include "views/framesilobin.h"
#include "views/hardcfg.h"
#include "views/selectsilos.h"
#include "views/siloboardview.h"
#include "guitest.h"
#include "common/folderlock.h"
#include "mainrig.h"

using namespace silotherm;
using guitest::Answer;
using guitest::Click;
using guitest::MainRig;
using guitest::ModalScript;

namespace {

// A user list stored in the rig's settings.
void StoreUsers(MainRig& rig, const std::vector<TUser>& users) {
    TUserList list;
    list.Load(rig.Ini());  // the name key; "Admin" stands in for nobody
    for (const TUser& u : users) list.Add(u);
    list.Remove(0);
    list.Save(rig.Ini());
}

QStringList MenuCaptions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : MenuCaption(a));
    return out;
}

// Waits until the window has handled every line posted so far.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A first start: "Admin" without a dialog, the default plant, the
    // backup reminder; then the configuration dialog makes two buildings,
    // the picker places a silo, and the close writes what was set up.
    void FreshFolderToAFirstBoard() {
        testutil::TempDir dir;
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        TMainOptions options;
        options.ProgramDir = dir.path();
        options.HandOverFolder = QString::fromStdString(dir.file("copies"));
        auto window = std::make_unique<TfmMain>(options);
        {
            ModalScript none;  // no dialog at all
            QVERIFY(window->Startup());
            QVERIFY(guitest::WaitForData(*window));
            QVERIFY2(none.Errors().isEmpty(), qPrintable(none.Errors().join("; ")));
        }
        QCOMPARE(window->Users().Count(), size_t{1});
        QCOMPARE(window->Users().Current()->Name(), std::string("Admin"));
        QVERIFY(window->Users().IsAdministrator());
        QCOMPARE(window->Plant()->UnitCount(), 12);
        QCOMPARE(window->Plant()->SilosPerUnit(), 12);
        QCOMPARE(window->Plant()->SensorsPerSilos(), 6);
        QCOMPARE(window->BoardView()->BuildingCount(), 0);
        QCOMPARE(window->DataFileName(), dir.file("baza.dxml"));

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        {
            ModalScript script;
            script.Then<TfmBackup>([](TfmBackup* d) {
                QVERIFY(!d->SaveButton()->isEnabled());  // no folder named yet
                guitest::SaveScreenshot(d, "dialog-backup-reminder");
                Click(d, "btCancel");
            });
            window->ShowStep();
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }

        {
            ModalScript script;
            script.Then<TfmHardCfg>([](TfmHardCfg* d) {
                d->findChild<QSpinBox*>("edBins")->setValue(2);
                d->findChild<QSpinBox*>("edUnits")->setValue(2);
                d->findChild<QSpinBox*>("edSilos")->setValue(3);
                d->findChild<QSpinBox*>("edSensors")->setValue(4);
                d->accept();
            });
            QVERIFY(window->Execute("acHardCnfg"));
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        QCOMPARE(window->BoardView()->BuildingCount(), 2);
        QCOMPARE(window->Plant()->UnitCount(), 2);
        QCOMPARE(window->Plant()->SensorsPerSilos(), 4);
        QCOMPARE(window->OneBuildingMenu()->actions().size(), 2);

        TfrSiLoBin* frame = window->BoardView()->Frame(1);
        frame->SetCurrentCell(0, 2);
        {
            ModalScript script;
            script.Then<TfmSelectSilos>([](TfmSelectSilos* d) {
                auto* tree = d->findChild<QTreeWidget*>("tvSilos");
                tree->setCurrentItem(tree->topLevelItem(1)->child(1));  // "2-2"
                Click(d, "btSelect");
            });
            frame->findChild<QAction*>("acConnect")->trigger();
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        TSilos* placed = window->Board()->BinAt(1)->SiloAt(0, 2);
        QVERIFY(placed);
        QCOMPARE(placed->DisplayName(), std::string("2-2"));

        QVERIFY(window->close());
        window.reset();
        const IniFile ini = IniFile::Load(dir.file(kSettingsFileName));
        QCOMPARE(ini.ReadInteger("Конфигурация", "Силкорпусов", 0), 2);
        QCOMPARE(ini.ReadInteger("Конфигурация", "ТД в ТУР", 0), 4);
        QVERIFY(testutil::ReadFile(dir.file(kDefaultLayoutFileName)).find("SilosName=\"2-2\"") != std::string::npos);
    }

    // A backup that could not be made says why in a red line and does not
    // count: the reminder comes again, also at the next start. One that
    // copied every file counts and is stored at close.
    void BackupThatFailedDoesNotCount() {
        MainRig rig;
        rig.Ini().WriteDateTime("Общие", "Последний бэкап", 0);
        std::ofstream(rig.dir.file("not-a-folder")) << "a file";
        const auto remind = [&rig](const std::string& folder) {
            ModalScript script;
            script.Then<TfmBackup>([folder](TfmBackup* d) {
                d->FolderField()->setText(QString::fromStdString(folder));
                Click(d, "btSave");
            });
            rig.window->ShowStep();
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            Settle();
        };
        {
            ModalScript script;
            script.Then<TfmBackup>([](TfmBackup* d) { Click(d, "btCancel"); });
            QVERIFY(rig.Start());
        }
        const int errors = rig.window->Errors()->Count();
        remind(rig.dir.file("not-a-folder"));
        QCOMPARE(rig.window->Errors()->Count(), errors + 1);
        QVERIFY2(rig.window->Errors()->TextAt(0).contains(QStringLiteral("Бэкап конфигурации не сделан: ")),
                 qPrintable(rig.window->Errors()->TextAt(0)));
        QCOMPARE(rig.window->Settings().LastBackup, 0.0);

        SaveDataFile(*rig.window->Plant(), rig.DataFile());
        const TDateTime before = Now();
        remind(rig.dir.file("backups"));
        QCOMPARE(rig.window->Errors()->Count(), errors + 1);
        QVERIFY(rig.window->Settings().LastBackup >= before);
        QVERIFY(!BackupReminderDue(rig.window->Settings().LastBackup, Now()));
        const std::string folder = BackupFolder(rig.dir.file("backups"), Now());
        for (const char* name : {kSettingsFileName, kDefaultLayoutFileName, kDefaultDataFileName})
            QVERIFY2(testutil::ReadFile(folder + "/" + name) == testutil::ReadFile(rig.dir.file(name)), name);

        QVERIFY(rig.window->close());
        rig.window.reset();
        QVERIFY(IniFile::Load(rig.dir.file(kSettingsFileName)).ReadDateTime("Общие", "Последний бэкап", 0) >= before);
    }

    // The login at start-up asks until a user logs in or the operator gives
    // up; giving up closes the program through the close sequence.
    void LoginRepeatsOrEndsTheProgram() {
        struct Step {
            int user;          // chosen in the dialog; -1: Cancel
            QString password;
            bool retry;        // the answer to "Попробовать ещё раз?" after a failure
        };
        const struct {
            const char* what;
            std::vector<Step> steps;
            bool started;
            const char* current;
            bool admin;
        } cases[] = {
            {"a user without a password among others", {{1, "", false}}, true, "Оператор", false},
            {"a wrong password, then the right one", {{0, "Secret", true}, {0, "secret", false}}, true, "Главный", true},
            {"cancelled, then no more", {{-1, "", false}}, false, "", false},
        };
        for (const auto& c : cases) {
            MainRig rig;
            StoreUsers(rig, {TUser("Главный", true, "secret"), TUser("Оператор", false, "")});
            ModalScript script;
            QStringList questions;
            for (const Step& step : c.steps) {
                script.Then<TfmUser>([step](TfmUser* d) {
                    if (step.user < 0) {
                        Click(d, "btCancel");
                        return;
                    }
                    d->UserList()->setCurrentIndex(step.user);
                    d->PasswordField()->setText(step.password);
                    Click(d, "btOK");
                });
                const bool fails = step.user < 0 || (step.user == 0 && step.password != "secret");
                if (fails)
                    script.Then<QMessageBox>([&questions, step](QMessageBox* box) {
                        questions << box->text();
                        box->button(step.retry ? QMessageBox::Yes : QMessageBox::No)->click();
                    });
            }
            const bool started = rig.Start();
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), c.what);
            QCOMPARE(started, c.started);
            for (const QString& q : questions) QVERIFY2(q.endsWith("\nПопробовать ещё раз?"), qPrintable(q));
            if (!c.started) {
                QCOMPARE(questions.value(0), QStringLiteral("Пароль отказались вводить\nПопробовать ещё раз?"));
                QVERIFY(!rig.window->isVisible());
                continue;
            }
            if (c.steps.size() > 1)
                QCOMPARE(questions.value(0), QStringLiteral("Пароль не верен\nПопробовать ещё раз?"));
            QCOMPARE(QString::fromStdString(rig.window->Users().Current()->Name()), QString::fromUtf8(c.current));
            QCOMPARE(rig.window->Users().IsAdministrator(), c.admin);
            QCOMPARE(rig.window->Action("acHardCnfg")->isEnabled(), c.admin);
        }
    }

    // "Добавить..." keeps its dialog open until the passwords match; the new
    // user is stored at close and reads back. "Удалить..." of the user who is
    // logged in asks for a login again; No ends the program.
    void AddingAndDeletingUsers() {
        MainRig rig;
        StoreUsers(rig, {TUser("Главный", true, "secret"), TUser("Второй", true, "two")});
        {
            ModalScript script;
            script.Then<TfmUser>([](TfmUser* d) {
                d->UserList()->setCurrentIndex(0);
                d->PasswordField()->setText("secret");
                Click(d, "btOK");
            });
            QVERIFY(rig.Start());
        }
        {
            ModalScript script;
            script.Then<TfmPassWord>([](TfmPassWord* d) {
                d->NameField()->setText("Петров");
                d->PasswordField()->setText("пароль");
                d->RepeatField()->setText("Пароль");
                Click(d, "btChange");
                QVERIFY(d->isVisible());  // the two fields differ
                d->RepeatField()->setText("пароль");
                Click(d, "btChange");
                QVERIFY(!d->isVisible());
            });
            rig.window->findChild<QAction*>("acAddUser")->trigger();
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        QCOMPARE(rig.window->Users().Count(), size_t{3});

        ModalScript script;
        script.Then<TfmUser>([](TfmUser* d) {
            QVERIFY(!d->PasswordField()->isEnabled());  // choosing asks no password
            d->UserList()->setCurrentIndex(0);
            Click(d, "btOK");
        });
        script.Then<TfmUser>([](TfmUser* d) { Click(d, "btCancel"); });
        script.Then<QMessageBox>(Answer(false));
        rig.window->findChild<QAction*>("acDeleteUser")->trigger();
        QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        QVERIFY(!rig.window->isVisible());
        rig.window.reset();

        TUserList stored;
        stored.Load(IniFile::Load(rig.dir.file(kSettingsFileName)));
        QCOMPARE(stored.Count(), size_t{2});
        const int petrov = stored.Find("Петров");
        QVERIFY(petrov >= 0);
        QVERIFY(stored.At(static_cast<size_t>(petrov)).CheckPassword("пароль"));
        QVERIFY(!stored.At(static_cast<size_t>(petrov)).CheckPassword("Пароль"));
        QCOMPARE(stored.Find("Главный"), -1);
    }

    // The menus hold the actions with their exact captions, in order; later
    // parts of the program stand in them disabled.
    void MenusAndTheirCaptions() {
        MainRig rig;
        QVERIFY(rig.Start());
        const QList<QMenu*> menus = rig.window->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QStringList titles;
        for (QAction* a : rig.window->menuBar()->actions()) titles << MenuCaption(a);
        QCOMPARE(titles, (QStringList{"Файл", "Обмен", "Настройки", "Экран", "Справка"}));
        const auto menu = [&](int i) { return rig.window->menuBar()->actions()[i]->menu(); };
        QCOMPARE(MenuCaptions(menu(0)),
                 (QStringList{"Открыть конфигурацию...", "Сохранить конфигурацию...", "-", "Открыть данные...",
                              "Сохранить данные", "Сохранить  данные как...", "-", "Экспорт данных...",
                              "Импорт данных...", "-", "Печать сохранённого протокола...",
                              "Печать графика по выбранному силосу", "-", "Выбрать пользователя...", "-", "Выход"}));
        QCOMPARE(MenuCaptions(menu(1)),
                 (QStringList{"Полный обмен", "Обмен для одного СК", "Обмен для выбранных термоподвесок", "-",
                              "Управление местным блоком", "-", "Очистить архив"}));
        QCOMPARE(MenuCaptions(menu(3)),
                 (QStringList{"Основной", "-", "График температур", "-", "Силосная доска", "-", "Протокол состояния",
                              "Протокол состояния (Ошибки)", "Протокол состояния (с выбором температур)", "-",
                              "Отладка", "-", "Состояние датчиков"}));
        QCOMPARE(MenuCaptions(menu(4)), QStringList{"О себе..."});
        QVERIFY(MenuCaptions(menu(2)).contains("Парaметры порта..."));  // a Latin a
        QCOMPARE(rig.window->Action("acSelectExchg")->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(rig.window->Action("acFullExchg")->statusTip(), QStringLiteral("Выполнить опрос всех ТД элеватора"));
        QCOMPARE(rig.window->Action("acParamCom")->property("category").toString(), QStringLiteral("ParamCom"));
        QVERIFY(!rig.window->Action("acDebug")->isVisible());  // only in debug mode
        rig.window->IdleUpdate();
        // The local unit waits for the port, as a poll does (no simulator
        // here); the equipment and notification dialogs do not.
        QVERIFY(!rig.window->Action("acMB")->isEnabled());
        for (const char* name : {"acControllers", "acOverlay"})
            QVERIFY2(rig.window->Action(name)->isEnabled(), name);
        // The protocols wait for a poll chosen in the history; the silo map,
        // the saved reports and the print colours do not; the exports wait
        // for a report.
        for (const char* name : {"acPreview", "acPeviewErr", "acPreviewSelTemp", "acReportExportRTF", "acReportExportTXT"})
            QVERIFY2(!rig.window->Action(name)->isEnabled(), name);
        for (const char* name : {"acPreviwSilBin", "acPrint", "acReportColor", "acReport2Col"})
            QVERIFY2(rig.window->Action(name)->isEnabled(), name);
        QCOMPARE(rig.window->OneBuildingMenu()->actions().size(), 1);
        QCOMPARE(MenuCaption(rig.window->OneBuildingMenu()->actions()[0]), QStringLiteral("Силкорпус 1"));
    }

    // "Печать графика по выбранному силосу" prints the graph page: it runs
    // only while that page shows, also when a silo is focused on the board.
    void PrintGraphOnlyFromTheGraphPage() {
        MainRig rig;
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        w.BoardView()->Frame(0)->SetCurrentCell(0, 1);
        QVERIFY(w.BoardView()->FocusedSilo());
        w.IdleUpdate();
        QVERIFY(!w.Action("acPrintGraph")->isEnabled());
        {
            ModalScript none;  // no print preview
            QVERIFY(!w.Execute("acPrintGraph"));
            QVERIFY2(none.Errors().isEmpty(), qPrintable(none.Errors().join("; ")));
        }
        QVERIFY(w.Execute("acGraphView"));
        w.IdleUpdate();
        QVERIFY(w.Action("acPrintGraph")->isEnabled());
        QString title;
        QTimer::singleShot(200, &w, [&title] {
            if (QWidget* preview = QApplication::activeModalWidget()) {
                title = preview->windowTitle();
                preview->close();
            }
        });
        QVERIFY(w.Execute("acPrintGraph"));
        QCOMPARE(title, QStringLiteral("Печать графика по выбранному силосу"));
        QVERIFY(w.Execute("acMainView"));
        w.IdleUpdate();
        QVERIFY(!w.Action("acPrintGraph")->isEnabled());
    }

    // Without a stored size the window opens at most of its screen's
    // available area, centred; a stored size is what it opens at.
    void FirstStartFitsTheScreen() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const struct {
            const char* what;
            bool stored;
        } cases[] = {{"first start", false}, {"a size stored", true}};
        for (const auto& c : cases) {
            MainRig rig;
            if (c.stored) {
                rig.Ini().WriteInteger(kMainWindowSection, "Width", 700);
                rig.Ini().WriteInteger(kMainWindowSection, "Height", 500);
            }
            rig.SaveIni();
            TfmMain w(rig.Options());
            QVERIFY(w.Startup());
            const QSize expected = c.stored ? QSize(700, 500)
                                            : QSize(int(area.width() * 0.9), int(area.height() * 0.9))
                                                  .expandedTo(w.minimumSize());
            QVERIFY2(w.size() == expected, qPrintable(QStringLiteral("%1: %2x%3 on %4x%5")
                                                          .arg(c.what)
                                                          .arg(w.width())
                                                          .arg(w.height())
                                                          .arg(area.width())
                                                          .arg(area.height())));
            if (!c.stored) {
                QVERIFY(area.contains(w.geometry()));
                QVERIFY(std::abs(w.geometry().center().x() - area.center().x()) <= 1);
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                guitest::SaveScreenshot(&w, "first-start");
            }
        }
    }

    // The administrator's actions follow the user logged in, also when the
    // state changed since the last idle update: the rule is evaluated again
    // right before an action runs.
    void ActionsFollowTheUser() {
        MainRig rig;
        StoreUsers(rig, {TUser("Главный", true, "secret"), TUser("Оператор", false, "")});
        {
            ModalScript script;
            script.Then<TfmUser>([](TfmUser* d) {
                d->UserList()->setCurrentIndex(1);
                Click(d, "btOK");
            });
            QVERIFY(rig.Start());
        }
        rig.window->IdleUpdate();
        for (const char* admin : {"acSetProp", "acHardCnfg", "acParamCom", "acExecProc", "acEdit", "acClearRetro"})
            QVERIFY2(!rig.window->Action(admin)->isEnabled(), admin);
        for (const char* open : {"acAbout", "acClose", "acSelUser", "acTimerParam", "acMainView", "acShowErr"})
            QVERIFY2(rig.window->Action(open)->isEnabled(), open);
        // A stale enabled state does not let the action through.
        rig.window->Action("acSetProp")->setEnabled(true);
        ModalScript none;
        QVERIFY(!rig.window->Execute("acSetProp"));
        QVERIFY(none.Errors().isEmpty());
        QVERIFY(!rig.window->Action("acSetProp")->isEnabled());
    }

    // An error of an action is a red line in the error list and the debug
    // log, never a dialog.
    void ErrorsBecomeRedLines() {
        MainRig rig;
        // A folder where the data file should be: neither read nor written.
        QVERIFY(std::filesystem::create_directory(rig.DataFile()));
        ModalScript none;
        QVERIFY(rig.Start());
        Settle();
        const int atStart = rig.window->Errors()->Count();
        QVERIFY(atStart >= 1);  // the data file could not be read
        QVERIFY(rig.window->Execute("acSaveDAT"));
        QTRY_VERIFY(rig.window->Errors()->Count() > atStart);
        QVERIFY2(none.Errors().isEmpty(), qPrintable(none.Errors().join("; ")));
        rig.window->IdleUpdate();
        QVERIFY(rig.window->ErrorListView()->isVisible());
        QVERIFY(testutil::ReadFile(rig.dir.file("debug.log")).find(
                    rig.window->Errors()->TextAt(0).section(" : ", 1).toStdString()) != std::string::npos);
        // A double-click empties the list; the idle update hides it.
        QTest::mouseDClick(rig.window->ErrorListView()->viewport(), Qt::LeftButton);
        rig.window->IdleUpdate();
        QCOMPARE(rig.window->Errors()->Count(), 0);
        QVERIFY(!rig.window->ErrorListView()->isVisible());
    }

    // A settings file that cannot be read (here: larger than any settings
    // file) starts the program on defaults, and the close writes neither
    // the settings nor the layout over what the operator had.
    void UnreadableSettingsAreNotOverwritten() {
        MainRig rig;
        rig.SaveIni();
        const std::string ini = rig.dir.file(kSettingsFileName);
        std::filesystem::resize_file(ini, (16u << 20) + 1);
        const std::string layout = testutil::ReadFile(rig.dir.file(kDefaultLayoutFileName));
        rig.window = std::make_unique<TfmMain>(rig.Options());
        QVERIFY(rig.window->Startup());
        rig.window->show();
        QVERIFY(rig.window->close());
        rig.window.reset();
        QCOMPARE(std::filesystem::file_size(ini), uintmax_t{(16u << 20) + 1});
        QVERIFY(testutil::ReadFile(rig.dir.file(kDefaultLayoutFileName)) == layout);
    }

    // The strip under the board: the air sensor, the maximum temperature
    // and the schedule status.
    void AirStrip() {
        const struct {
            int airUnit;
            const char* air;
            bool scheduled;
        } cases[] = {
            {-1, "не контроллируется", false},
            {0, "-999,00°C", true},  // configured, not polled yet
            {5, "не контроллируется", false},  // beyond the plant
        };
        for (const auto& c : cases) {
            MainRig rig;
            rig.Ini().WriteInteger("Конфигурация", "Местный блок датчика температуры воздуха", c.airUnit);
            rig.Ini().WriteInteger("Конфигурация", "Подвеска датчика температуры воздуха", 0);
            rig.Ini().WriteInteger("Конфигурация", "Датчик температуры воздуха", 0);
            rig.Ini().WriteInteger("Общие", "Тмах", 27);
            if (c.scheduled) rig.Ini().WriteInteger("Расписание", "0_period", 3600);
            QVERIFY(rig.Start());
            rig.window->IdleUpdate();
            QCOMPARE(rig.window->AirStrip()->Panel(1)->text(), QString::fromUtf8(c.air));
            QCOMPARE(rig.window->AirStrip()->Panel(3)->text(), QStringLiteral("27°C"));
            if (c.scheduled)
                QTRY_VERIFY((rig.window->IdleUpdate(), rig.window->AirStrip()->Panel(4)->text().startsWith(
                                                           "Очередной автоматический опрос: Периодический ")));
            else
                QCOMPARE(rig.window->AirStrip()->Panel(4)->text(), QStringLiteral("Автоматический опрос отключен"));
        }
    }

    // The schedule dialog stops the thread while it is open; "Сохранить"
    // stores and restarts it, the close box leaves automatic polls off.
    void ScheduleDialog() {
        MainRig rig;
        QVERIFY(rig.Start());
        {
            ModalScript script;
            script.Then<TfmTimerParam>([&rig](TfmTimerParam* d) {
                QVERIFY(!rig.window->Schedule().Running());
                rig.window->IdleUpdate();
                QCOMPARE(rig.window->AirStrip()->Panel(4)->text(), QStringLiteral("Автоматический опрос отключен"));
                d->Tabs()->setCurrentIndex(1);
                d->Minutes()->setValue(15);
                Click(d, "btAdd");
                Click(d, "btAdd");  // the same entry again: kept once
                QCOMPARE(d->List()->count(), 1);
                QCOMPARE(d->List()->item(0)->text(), QStringLiteral("С периодом в 15 мин."));
                guitest::SaveScreenshot(d, "dialog-schedule");
                Click(d, "btSave");
            });
            QVERIFY(rig.window->Execute("acTimerParam"));
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(rig.window->Schedule().Running());
        QCOMPARE(IniFile::Load(rig.dir.file(kSettingsFileName)).ReadInteger("Расписание", "0_period", 0), 900);
        {
            ModalScript script;
            script.Then<TfmTimerParam>([](TfmTimerParam* d) {
                d->List()->setCurrentRow(0);
                QTest::keyClick(d->List(), Qt::Key_Delete);
                QCOMPARE(d->List()->count(), 0);
                d->reject();  // the close box
            });
            QVERIFY(rig.window->Execute("acTimerParam"));
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(!rig.window->Schedule().Running());
        QVERIFY(rig.window->Schedule().List().Empty());
    }

    // Unsaved measurements at close: saved at once with "autosave", else as
    // the operator answers.
    void CloseAsksAboutUnsavedMeasurements() {
        const struct {
            bool autosave;
            int answer;  // -1: no question expected; 0 No; 1 Yes
            bool saved;
        } cases[] = {{false, 1, true}, {false, 0, false}, {true, -1, true}};
        for (const auto& c : cases) {
            MainRig rig;
            {
                // A data file with one point, which "Очистить архив" removes.
                THardConfig plant(2, 3, 2);
                TTIT* sensor = plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
                sensor->AddArchiveReading(15.0, Now(), true, SeriesSettings{});
                sensor->StorePoint(Now(), SeriesSettings{});
                SaveDataFile(plant, rig.DataFile());
            }
            QVERIFY(rig.Start(CommandLineModes{.AutoSave = c.autosave}));
            {
                ModalScript wipe;
                wipe.Then<QMessageBox>(Answer(true));
                QVERIFY(rig.window->Execute("acClearRetro"));
                QVERIFY(wipe.Finished());
            }
            QVERIFY(rig.window->Settings().Unsaved);
            ModalScript script;
            QString question;
            if (c.answer >= 0) script.Then<QMessageBox>(Answer(c.answer == 1, &question));
            QVERIFY(rig.window->close());
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            if (c.answer >= 0)
                QCOMPARE(question, QStringLiteral("Результаты измерений не сохранены в архивном файле!\n\nСохранить?"));
            const bool hasPoint = testutil::ReadFile(rig.DataFile()).find("<point") != std::string::npos;
            QCOMPARE(hasPoint, !c.saved);
        }
    }

    // A program folder another program works in is not started on: the
    // operator is asked whether to wait; No ends the program without a
    // file touched, Yes takes the folder once the other lets go.
    void AFolderHeldByAnotherProgramIsNotStartedOn() {
        MainRig rig;
        FolderLock other = FolderLock::Acquire(rig.dir.path());
        {
            ModalScript script;
            QString text;
            script.Then<QMessageBox>([&text](QMessageBox* box) {
                text = box->text();
                guitest::SaveScreenshot(box, "folder-busy");
                box->button(QMessageBox::No)->click();
            });
            QVERIFY(!rig.Start());
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            QCOMPARE(text, QStringLiteral("Папка программы \"%1\" занята: в ней работает другая программа (процесс %2)"
                                          "\nПодождать, пока она завершит работу, и попробовать ещё раз?")
                               .arg(QString::fromStdString(rig.dir.path()))
                               .arg(::getpid()));
        }
        const std::string settings = testutil::ReadFile(rig.dir.file(kSettingsFileName));
        const std::string layout = testutil::ReadFile(rig.dir.file(kDefaultLayoutFileName));
        rig.window.reset();
        QVERIFY(testutil::ReadFile(rig.dir.file(kSettingsFileName)) == settings);
        QVERIFY(testutil::ReadFile(rig.dir.file(kDefaultLayoutFileName)) == layout);
        {
            ModalScript script;
            script.Then<QMessageBox>([&other](QMessageBox* box) {
                other.Release();
                box->button(QMessageBox::Yes)->click();
            });
            QVERIFY(rig.Start());
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        // Now the window holds it.
        QVERIFY_THROWS_EXCEPTION(EFolderBusy, FolderLock::Acquire(rig.dir.path()));
        rig.window.reset();
        QVERIFY(FolderLock::Acquire(rig.dir.path()).Held());
    }

    // A board without silos is not written over a layout with silos unasked
    // ("Нет" keeps the file); closed without questions (SIGTERM), the old
    // file is kept aside before it is replaced.
    void ALayoutWithSilosIsNotEmptiedUnasked() {
        const struct {
            const char* what;
            int answer;  // -1: closed without questions; 0 No; 1 Yes
        } cases[] = {{"No", 0}, {"Yes", 1}, {"no questions", -1}};
        for (const auto& c : cases) {
            MainRig rig;
            QVERIFY(rig.Start());
            const std::string path = rig.dir.file(kDefaultLayoutFileName);
            const std::string layout = testutil::ReadFile(path);
            TSiloBin& bin = *rig.window->Board()->BinAt(0);
            for (int r = 0; r < bin.RowCount(); ++r)
                for (int k = 0; k < bin.ColCount(); ++k) bin.DisconnectSilo(r, k);
            ModalScript script;
            QString question;
            if (c.answer >= 0) {
                script.Then<QMessageBox>([&](QMessageBox* box) {
                    question = box->text();
                    guitest::SaveScreenshot(box, "layout-without-silos");
                    QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
                    box->button(c.answer ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                QVERIFY(rig.window->close());
            } else {
                rig.window->CloseWithoutQuestions();
            }
            rig.window.reset();
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            std::vector<std::string> previous;
            for (const auto& e : std::filesystem::directory_iterator(rig.dir.path()))
                if (e.path().filename().string().rfind("SiloBins.previous-", 0) == 0) previous.push_back(e.path());
            const bool hasSilos = testutil::ReadFile(path).find("<silos") != std::string::npos;
            QVERIFY2(hasSilos == (c.answer == 0), c.what);
            QCOMPARE(previous.size(), size_t{c.answer < 0 ? 1u : 0u});
            if (c.answer < 0) QVERIFY(testutil::ReadFile(previous[0]) == layout);
            if (c.answer >= 0)
                QCOMPARE(question, QStringLiteral("В файле конфигурации силкорпусов \"%1\" есть силосы, а на силосной "
                                                  "доске их нет.\nЗаписать конфигурацию без силосов поверх него?")
                                       .arg(QString::fromStdString(path)));
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
