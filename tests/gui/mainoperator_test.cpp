// What an operator meets in the main window beyond the actions' own work:
// the archive wipe that asks and keeps the old file, the strip under the
// board at every width, the answers of actions that used to say nothing,
// the keyboard's way into the menus, and Qt's own texts in Russian.
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <filesystem>
#include <set>

#include "app/accelerators.h"
#include "app/application.h"
#include "app/logindialog.h"
#include "app/panels.h"
#include "app/portdialog.h"
#include "app/proceduredialog.h"
#include "app/userdialog.h"
#include "plant/datafile.h"
#include "views/detailview.h"
#include "views/framesilobin.h"
#include "views/historyview.h"
#include "views/selectsilos.h"
#include "views/silobinparam.h"
#include "views/siloboardview.h"
#include "views/silosparam.h"
#include "guitest.h"
#include "mainrig.h"

using namespace silotherm;
using guitest::Click;
using guitest::MainRig;
using guitest::ModalScript;

namespace {

// Two polls a day apart of every sensor of the rig's plant (2 x 3 x 2):
// 24 points in the data file.
void WriteTwoPolls(MainRig& rig) {
    THardConfig plant(2, 3, 2);
    const SeriesSettings series;
    const TDateTime now = std::floor(Now() * 24) / 24;
    for (const TDateTime t : {now - 1, now})
        for (int u = 0; u < 2; ++u)
            for (int s = 0; s < 3; ++s)
                for (int n = 0; n < 2; ++n) {
                    TTIT* sensor = plant.UnitAt(u)->SilosAt(s)->SensorAt(n);
                    sensor->ClearReadings();
                    sensor->AddArchiveReading(14.0 + n, t, true, series);
                    sensor->StorePoint(t, series);
                }
    SaveDataFile(plant, rig.DataFile());
}

// The files of the folder kept aside under a dated name.
std::vector<std::string> KeptCopies(const MainRig& rig) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path()))
        if (entry.path().filename().string().rfind("baza.previous-", 0) == 0) out.push_back(entry.path().string());
    return out;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Every item of the menu and of its submenus, with the menu it is in.
void CollectMenus(QMenu* menu, std::vector<QMenu*>& out) {
    out.push_back(menu);
    for (QAction* a : menu->actions())
        if (a->menu()) CollectMenus(a->menu(), out);
}

// What is wrong with the accelerators of these items: an item without one,
// or two items on the same character.
QStringList AcceleratorFaults(const QString& where, const QList<QAction*>& items) {
    QStringList faults;
    std::set<char16_t> seen;
    for (const QAction* a : items) {
        if (a->isSeparator()) continue;
        const QChar key = AcceleratorOf(a);
        if (key.isNull())
            faults << where + ": \"" + MenuCaption(a) + "\" has no accelerator";
        else if (!seen.insert(key.unicode()).second)
            faults << where + ": \"" + MenuCaption(a) + "\" repeats " + key;
    }
    return faults;
}

// A key typed as the operator types it: the key and its text.
void Type(QWidget* target, char16_t letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QChar c(letter);
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key(c.toUpper().unicode()), QString(c), modifiers);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key(c.toUpper().unicode()), QString(c), modifiers);
}

QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

}  // namespace

class MainOperatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramLocale(); }

    // "Очистить архив" asks first, with No as the answer of Enter and
    // Escape, and names how many measurements go. After a wipe the data file
    // that was on disk is kept under a dated name before the first save
    // replaces it, whichever save that is; later saves keep nothing more.
    void ClearingTheArchiveAsksAndKeepsTheOldFile() {
        const struct {
            const char* what;
            bool confirm;
            const char* save;  // the action that saves next; "poll": the end of a poll
        } cases[] = {
            {"declined", false, "acSaveDAT"},
            {"confirmed, saved by the operator", true, "acSaveDAT"},
            {"confirmed, saved by the next poll", true, "poll"},
        };
        for (const auto& c : cases) {
            MainRig rig;
            WriteTwoPolls(rig);
            const std::string before = testutil::ReadFile(rig.DataFile());
            const bool poll = std::string(c.save) == "poll";
            if (poll) rig.StartSim();
            QVERIFY(rig.Start());
            ModalScript script;
            QString question;
            script.Then<QMessageBox>([&](QMessageBox* box) {
                question = box->text();
                QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
                QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
                box->button(c.confirm ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            QVERIFY(rig.window->Execute("acClearRetro"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), c.what);
            QCOMPARE(question, QStringLiteral("Удалить все измерения из архива? Это действие нельзя отменить.\n\n"
                                              "Будет удалено измерений: 24."));
            QCOMPARE(rig.window->Settings().Unsaved, c.confirm);
            QCOMPARE(rig.window->HistoryView()->Model()->rowCount() == 0, c.confirm);

            QSignalSpy lines(rig.window.get(), &TfmMain::messageLineHandled);
            if (poll)
                QVERIFY(rig.PollToEnd());
            else
                QVERIFY(rig.window->Execute(c.save));
            Settle();
            const std::vector<std::string> kept = KeptCopies(rig);
            if (!c.confirm) {
                QVERIFY2(kept.empty(), c.what);
                continue;
            }
            QCOMPARE(kept.size(), size_t{1});
            QVERIFY2(testutil::ReadFile(kept[0]) == before, c.what);
            const std::string now = testutil::ReadFile(rig.DataFile());
            QVERIFY(now != before);
            bool told = false;
            for (const QList<QVariant>& line : lines)
                told = told || line[1].toString() == QStringLiteral("Архив до очистки сохранён в файле \"%1\"")
                                                         .arg(QString::fromStdString(kept[0]));
            QVERIFY2(told, c.what);
            QVERIFY(rig.window->Execute("acSaveDAT"));
            QCOMPARE(KeptCopies(rig).size(), size_t{1});
        }
    }

    // The strip under the board at every width the window allows: the
    // panels stay apart inside the strip, and each shows its text whole or
    // cut with the whole text in its tooltip. At the demo's 1120 x 700 the
    // time of the next scheduled poll shows.
    void StatusStripAtEveryWidth() {
        MainRig rig;
        rig.UseDemo(std::string(SILOTHERM_SOURCE_DIR) + "/data/demo");
        rig.Ini().WriteInteger("Расписание", "0_period", 3600);
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        TAirStrip* strip = w.AirStrip();
        QTRY_VERIFY((w.IdleUpdate(), strip->Panel(4)->text().startsWith(
                                         QStringLiteral("Очередной автоматический опрос: Периодический "))));
        w.resize(1, 700);
        Settle();
        const int narrowest = w.width();
        QVERIFY(narrowest < 700);
        // The status bar's panels obey the same rule in the status bar.
        std::vector<const TPanelLabel*> status;
        for (const char* name : {"pnPort", "pnSpeed", "pnDataCaption", "pnDataFile"})
            status.push_back(w.findChild<TPanelLabel*>(QString::fromLatin1(name)));
        const auto check = [&](int width) {
            w.resize(width, 700);
            Settle();
            w.IdleUpdate();
            w.statusBar()->repaint();  // the tooltips follow what is drawn
            const QString at = QStringLiteral(" at %1").arg(w.width());
            QRect previous;
            const int count = strip->PanelCount() + static_cast<int>(status.size());
            for (int i = 0; i < count; ++i) {
                const bool inStrip = i < strip->PanelCount();
                if (i == strip->PanelCount()) previous = QRect();
                const TPanelLabel* panel = inStrip ? strip->Panel(i) : status[static_cast<size_t>(i - strip->PanelCount())];
                QVERIFY2(panel, "a status bar panel");
                const QRect r = panel->geometry();
                const QRect room = inStrip ? strip->rect() : w.statusBar()->rect();
                QVERIFY2(room.contains(r), qPrintable(panel->objectName() + at));
                QVERIFY2(!r.intersects(previous), qPrintable(panel->objectName() + at));
                previous = r;
                const QString state = QStringLiteral("%1%2: text %3 in %4, shown \"%5\", tip \"%6\"")
                                          .arg(panel->objectName(), at)
                                          .arg(panel->TextWidth(panel->text()))
                                          .arg(panel->TextRoom())
                                          .arg(panel->ShownText(), panel->toolTip());
                if (panel->Elided())
                    QVERIFY2(panel->toolTip() == panel->text(), qPrintable(state));
                else
                    QVERIFY2(panel->toolTip().isEmpty() && panel->TextWidth(panel->text()) <= panel->TextRoom() + 1,
                             qPrintable(state));
            }
        };
        for (int width = narrowest; width <= 1700 && !QTest::currentTestFailed(); width += 9) check(width);
        if (QTest::currentTestFailed()) return;

        w.resize(1120, 700);
        Settle();
        w.IdleUpdate();
        check(1120);
        const TPanelLabel* schedule = strip->Panel(4);
        QVERIFY2(!schedule->Elided(), qPrintable(schedule->ShownText()));
        QVERIFY(schedule->text().contains(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d$"))));
        for (int i = 0; i < strip->PanelCount(); ++i) QVERIFY(!strip->Panel(i)->Elided());
        for (const TPanelLabel* panel : status) QVERIFY2(!panel->Elided(), qPrintable(panel->objectName()));
        guitest::SaveScreenshot(strip, "status-strip-1120");
        guitest::SaveScreenshot(&w, "main-window-1120");
        w.resize(narrowest, 700);
        Settle();
        w.IdleUpdate();
        guitest::SaveScreenshot(&w, "main-window-narrowest");

        // The exchange page's percentage reads beside the bar, not across
        // the edge of its fill.
        w.resize(1120, 700);
        w.ExchangeProgress()->setRange(0, 200);
        w.ExchangeProgress()->setValue(100);
        w.ShowPage(TfmMain::kExchangePage);
        Settle();
        const auto* percent = w.findChild<QLabel*>(QStringLiteral("lbExchangePercent"));
        QVERIFY(percent && percent->isVisible());
        QCOMPARE(percent->text(), QStringLiteral("50%"));
        QVERIFY(!percent->geometry().intersects(w.ExchangeProgress()->geometry()));
        QVERIFY(!w.ExchangeProgress()->isTextVisible());
        guitest::SaveScreenshot(&w, "exchange-page");
        w.ShowPage(TfmMain::kMainPage);
    }

    // Dialogs are wide enough for their titles; the port's dialog names the
    // port as the operator knows it, and what it sets shows in Russian.
    void DialogTitlesAndThePortsSpeed() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        QFont bold = QApplication::font();
        bold.setBold(true);
        const auto wideEnough = [&](QWidget* d) {
            // Beside the title: the title bar's icon, three buttons and the
            // margins, as common window managers draw them.
            return d->width() >= QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 150;
        };
        {
            ModalScript script;
            script.Then<TfmPortParams>([&](TfmPortParams* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Параметры порта COM7"));
                QVERIFY(wideEnough(d));
                guitest::SaveScreenshot(d, "dialog-port");
                d->BaudRate()->setCurrentText(QStringLiteral("9600"));
                Click(d, "btOK");
            });
            QVERIFY(rig.window->Execute("acParamCom"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        QCOMPARE(rig.window->SpeedPanel()->text(), QStringLiteral("Скорость - 9600"));

        TSilos& silo = *rig.window->Plant()->UnitAt(0)->SilosAt(0);
        const TSiloBin& bin = *rig.window->Board()->BinAt(0);
        TfmSiloBinParam building(bin);
        TfmSilosParam siloDialog(silo, 1, false);
        TfmSelectSilos picker(*rig.window->Board(), nullptr);
        for (QDialog* d : std::initializer_list<QDialog*>{&building, &siloDialog, &picker}) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QVERIFY2(wideEnough(d), qPrintable(QStringLiteral("%1: %2").arg(d->windowTitle()).arg(d->width())));
            guitest::SaveScreenshot(d, QStringLiteral("dialog-") + d->objectName());
        }
        // What the silo dialog only shows looks other than what it edits.
        const QColor editable = siloDialog.findChild<QLineEdit*>("edTypeCorn")->palette().color(QPalette::Base);
        for (const char* shown : {"edBin", "edUnit", "edSilos", "edName"})
            QVERIFY2(siloDialog.findChild<QLineEdit*>(shown)->palette().color(QPalette::Base) != editable, shown);
    }

    // Actions that used to leave the operator guessing: the rate-of-change
    // check that finds nothing says so; the user dialog names its button
    // after what it does and says why it stays open; the user picker opens
    // on the user logged in.
    void ActionsAnswer() {
        MainRig rig;
        WriteTwoPolls(rig);
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        {
            THistoryView* history = w.HistoryView();
            const QModelIndex first = history->Model()->index(0, 0);
            history->setFocus();
            history->scrollTo(first);
            QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, history->visualRect(first).center());
            QVERIFY(history->SpeedCheckAction()->isEnabled());
            QSignalSpy lines(&w, &TfmMain::messageLineHandled);
            ModalScript none;
            history->SpeedCheckAction()->trigger();
            Settle();
            QVERIFY2(none.Errors().isEmpty(), qPrintable(none.Errors().join("; ")));
            const QString said = QStringLiteral("Превышений скорости изменения температуры нет");
            QCOMPARE(w.statusBar()->currentMessage(), said);
            QVERIFY(!lines.isEmpty());
            QCOMPARE(lines.last()[1].toString(), said);
        }

        const struct {
            const char* action;
            const char* button;
        } dialogs[] = {{"acAddUser", "Добавить"}, {"acChangeUser", "Изменить"}};
        for (const auto& c : dialogs) {
            ModalScript script;
            if (std::string(c.action) == "acChangeUser")
                script.Then<TfmUser>([](TfmUser* d) { Click(d, "btOK"); });
            script.Then<TfmPassWord>([&c](TfmPassWord* d) {
                QCOMPARE(d->ConfirmButton()->text(), QString::fromUtf8(c.button));
                QVERIFY(d->MismatchText().isEmpty());
                d->NameField()->setText(QStringLiteral("Петров"));
                d->PasswordField()->setText(QStringLiteral("один"));
                d->RepeatField()->setText(QStringLiteral("два"));
                Click(d, "btChange");
                QVERIFY(d->isVisible());
                QCOMPARE(d->MismatchText(), QStringLiteral("Пароли не совпадают"));
                guitest::SaveScreenshot(d, "dialog-user-mismatch");
                QTest::keyClick(d->RepeatField(), Qt::Key_Backspace);
                QVERIFY(d->MismatchText().isEmpty());  // typing again takes the words away
                Click(d, "btClose");
            });
            w.findChild<QAction*>(c.action)->trigger();
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }

        // "Admin" was logged in without a dialog; another user came since.
        w.Users().Add(TUser("Оператор", false, "1"));
        ModalScript script;
        script.Then<TfmUser>([](TfmUser* d) {
            QCOMPARE(d->UserList()->currentText(), QStringLiteral("Admin"));
            QCOMPARE(d->findChild<QPushButton*>("btCancel")->text(), QStringLiteral("Отмена"));
            guitest::SaveScreenshot(d, "dialog-login");
            Click(d, "btCancel");
        });
        QVERIFY(w.Execute("acSelUser"));
        QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
    }

    // Every menu and every item of the window's menus, and of the lists'
    // and the buildings' context menus, has an accelerator letter of its
    // own within its menu; Alt and a title's letter opens that menu, an
    // item's letter runs it, F10 opens the first menu. The captions read
    // back as they are, also a building's with a '&' in it.
    void KeyboardReachesEveryMenu() {
        MainRig rig;
        rig.StartSim();  // COM 7 in the port menus, checked
        QVERIFY(rig.Start(CommandLineModes{.Debug = true}));
        TfmMain& w = *rig.window;
        QMenuBar* bar = w.menuBar();
        QStringList faults = AcceleratorFaults(QStringLiteral("menu bar"), bar->actions());
        std::vector<QMenu*> menus;
        for (QAction* title : bar->actions()) CollectMenus(title->menu(), menus);
        // The port menus are filled as they pop up.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                faults << AcceleratorFaults(QStringLiteral("port popup"), popup->actions());
                guitest::SaveScreenshot(popup, "menu-port");
                popup->close();
            }
        });
        w.PopupPortMenu(QPoint(0, 0));
        for (QMenu* m : w.findChildren<QMenu*>()) {
            if (std::find(menus.begin(), menus.end(), m) == menus.end()) menus.push_back(m);
        }
        for (QMenu* m : menus) faults << AcceleratorFaults(MenuCaption(m->menuAction()), m->actions());
        faults << AcceleratorFaults(QStringLiteral("history"), w.HistoryView()->actions());
        faults << AcceleratorFaults(QStringLiteral("details"), w.DetailView()->Table()->actions());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(menus.size() >= 10);

        QCOMPARE(MenuCaption(w.Action("acSaveAsDAT")), QStringLiteral("Сохранить  данные как..."));
        QCOMPARE(MenuCaption(w.Action("acParamCom")), QStringLiteral("Парaметры порта..."));
        rig.window->Board()->BinAt(0)->Caption = "Склад & сушка";
        emit w.BoardView()->Frame(0)->captionChanged();
        QCOMPARE(MenuCaption(w.OneBuildingMenu()->actions().value(0)), QStringLiteral("Склад & сушка"));

        // Alt+Э opens "Экран"; its item's letter shows the graph.
        QAction* screen = bar->actions()[3];
        QCOMPARE(MenuCaption(screen), QStringLiteral("Экран"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Type(&w, AcceleratorOf(screen).toLower().unicode(), Qt::AltModifier);
        QTRY_VERIFY(OpenPopup() == screen->menu());
        Type(OpenPopup(), AcceleratorOf(w.Action("acGraphView")).toLower().unicode());
        QTRY_COMPARE(w.CurrentPage(), TfmMain::kGraphPage);
        QTRY_VERIFY(!OpenPopup());

        QTest::keyClick(&w, Qt::Key_F10);
        QTRY_VERIFY(OpenPopup() == bar->actions()[0]->menu());
        guitest::SaveScreenshot(OpenPopup(), "menu-file");
        OpenPopup()->close();
    }

    // Qt's own dialogs and buttons speak Russian, and dates read as the
    // operators write them.
    void QtTextsInRussian() {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
        QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Close);
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("Закрыть"));

        QFileDialog files(nullptr, QString(), QDir::tempPath());
        files.setOption(QFileDialog::DontUseNativeDialog);
        const QLabel* name = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(name);
        QVERIFY2(name->text().contains(QStringLiteral("Имя файла")), qPrintable(name->text()));

        QDateEdit date(QDate(2023, 9, 14));
        QCOMPARE(date.text(), QStringLiteral("14.09.2023"));

        TfmProcedure procedure(QStringLiteral("U1"));
        QCOMPARE(procedure.findChild<QPushButton*>("btCancel")->text(), QStringLiteral("Отмена"));
    }
};

QTEST_MAIN(MainOperatorTest)
#include "mainoperator_test.moc"
