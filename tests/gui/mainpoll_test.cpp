// The main window's polls through ft3sim: full, selected and one building,
// what the window allows while a poll runs, stop, the scheduled poll, the
// message lines on their way to the lists, the port handed over between two
// running copies, a window that never waits for a silent line, and the
// picture of the main window with the demonstration elevator after a poll.
#include <QDockWidget>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QValueAxis>
#include <optional>
#include <thread>

#include "app/accelerators.h"
#include "app/application.h"
#include "app/messagelist.h"
#include "app/panels.h"
#include "app/porthandover.h"
#include "app/proceduredialog.h"
#include "app/threadbridge.h"
#include "plant/history.h"
#include "views/hardcfg.h"
#include "common/msgline.h"
#include "plant/datafile.h"
#include "procedure/psexpress.h"
#include "views/framesilobin.h"
#include "views/binpanel.h"
#include "views/detailview.h"
#include "views/graphview.h"
#include "views/healthview.h"
#include "views/historyview.h"
#include "views/siloboardview.h"
#include "guitest.h"
#include "mainrig.h"
#include "smtpsink.h"
#ifdef SILOTHERM_TEST_MQTT
#include "mqtt/mqttmessages.h"
#include "mqttbroker.h"
#endif

using namespace silotherm;
using guitest::MainRig;
using guitest::ModalScript;
using guitest::RigPlant;

namespace {

int64_t PointsOf(const THardConfig& plant) {
    int64_t n = 0;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& sensor : silo->Sensors()) n += sensor->PointCount();
    return n;
}

// Points in a data file, read into a plant of the rig's size.
int64_t PointsInFile(const std::string& path, int units = 2, int silos = 3, int sensors = 2) {
    THardConfig plant(units, silos, sensors);
    LoadDataFile(plant, path, SeriesSettings{}, DataLoadOptions{.keepDamagedAside = false});
    return PointsOf(plant);
}

// The colour of the top band of a cell, as the frame paints it: the most
// of a line across it (a band without a value is hatched).
QColor TopBandColour(TfrSiLoBin* frame, int row, int col) {
    const QImage image = frame->grab().toImage();
    const QRect cell = frame->CellRect(row, col);
    QHash<QRgb, int> count;
    for (int x = cell.left() + 2; x < cell.right() - 1; ++x) ++count[image.pixel(x, cell.top() + 3)];
    QRgb most = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(most)) most = it.key();
    return QColor(most);
}

// The longest time the event loop went without running a 5 ms timer, over
// `ms` milliseconds.
qint64 LongestStall(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return std::max(longest, clock.elapsed() - last);
}

// A data file of the rig's plant (2 units x 3 silos x 2 sensors) with the
// given polls, every sensor at the poll's value unless `value` says.
struct StoredPoll {
    TDateTime time;
    double value;
};
void StorePolls(const std::string& path, const std::vector<StoredPoll>& polls,
                const std::function<double(int unit, int silo, int sensor, double value)>& value = {}) {
    THardConfig plant(2, 3, 2);
    const SeriesSettings series;
    for (int u = 0; u < 2; ++u)
        for (int s = 0; s < 3; ++s)
            for (int n = 0; n < 2; ++n) {
                std::vector<TTITPoint> points;
                for (const StoredPoll& p : polls) points.emplace_back(p.time, value ? value(u, s, n, p.value) : p.value);
                plant.UnitAt(u)->SilosAt(s)->SensorAt(n)->LoadPoints(points, series);
            }
    SaveDataFile(plant, path);
}

// Lines the window handled, by colour.
struct LineWatch {
    explicit LineWatch(TfmMain* window) {
        QObject::connect(window, &TfmMain::messageLineHandled, window, [this](quint32 colour, const QString& text) {
            lines.push_back({colour, text});
        });
    }
    int Count(quint32 colour, const QString& prefix = QString()) const {
        int n = 0;
        for (const auto& [c, t] : lines) n += c == colour && t.startsWith(prefix);
        return n;
    }
    std::vector<std::pair<quint32, QString>> lines;
};

}  // namespace

class MainPollTest : public QObject {
    Q_OBJECT
private slots:
    // Each poll command polls its silos, shows the poll, saves the data file
    // and gives the window back.
    void PollCommands() {
        enum Kind { kFull, kSelected, kBuilding, kNoneSelected };
        const struct {
            const char* what;
            Kind kind;
            int64_t points;
        } cases[] = {
            {"Полный обмен", kFull, 12},
            {"F5 with two silos marked", kSelected, 4},
            {"the second building", kBuilding, 6},
            {"F5 with nothing marked", kNoneSelected, 0},
        };
        for (const auto& c : cases) {
            MainRig rig(RigPlant{.units = 2, .silos = 3, .sensors = 2, .buildings = 2});
            rig.Ini().WriteInteger("Конфигурация", "Местный блок датчика температуры воздуха", 0);
            rig.Ini().WriteInteger("Конфигурация", "Подвеска датчика температуры воздуха", 0);
            rig.Ini().WriteInteger("Конфигурация", "Датчик температуры воздуха", 0);
            rig.StartSim();
            QVERIFY(rig.Start());
            TfmMain& w = *rig.window;
            QVERIFY(w.PortOpen());
            QCOMPARE(w.PortPanel()->text(), QStringLiteral("COM7 - готов"));
            QAction* com7 = nullptr;
            for (QAction* item : w.PortMenu()->actions())
                if (MenuCaption(item) == "COM 7") com7 = item;
            QVERIFY(com7 && com7->isChecked());
            TfrSiLoBin* frame = w.BoardView()->Frame(0);
            QCOMPARE(TopBandColour(frame, 0, 0), QColor(0, 128, 0));  // no value yet

            QSignalSpy finished(&w, &TfmMain::pollFinished);
            switch (c.kind) {
                case kFull: QVERIFY(w.Execute("acFullExchg")); break;
                case kSelected:
                    w.Board()->BinAt(0)->SiloAt(0, 1)->Selected = true;
                    w.Board()->BinAt(1)->SiloAt(0, 2)->Selected = true;
                    [[fallthrough]];
                case kNoneSelected: QTest::keyClick(&w, Qt::Key_F5); break;
                case kBuilding: w.OneBuildingMenu()->actions()[1]->trigger(); break;
            }
            QVERIFY2(finished.count() > 0 || finished.wait(30000), c.what);
            QCOMPARE(PointsOf(*w.Plant()), c.points);
            QCOMPARE(PointsInFile(rig.DataFile()), c.points);  // saved, also an empty poll
            QVERIFY(!w.Settings().Unsaved);
            QCOMPARE(w.CurrentPage(), TfmMain::kMainPage);
            for (QAction* menu : w.menuBar()->actions()) QVERIFY(menu->isEnabled());
            if (c.kind == kFull) {
                QCOMPARE(TopBandColour(frame, 0, 0), QColor(0, 255, 0));
                w.IdleUpdate();
                QVERIFY2(QRegularExpression("^1[45],\\d\\d°C$").match(w.AirStrip()->Panel(1)->text()).hasMatch(),
                         qPrintable(w.AirStrip()->Panel(1)->text()));
                guitest::SaveScreenshot(&w, "main-window-small-plant");
            }
            if (c.kind == kSelected) {
                QCOMPARE(w.Board()->BinAt(0)->SiloAt(0, 1)->SensorAt(0)->PointCount(), 1);
                QCOMPARE(w.Board()->BinAt(0)->SiloAt(0, 0)->SensorAt(0)->PointCount(), 0);
            }
        }
    }

    // A procedure the settings file lost a line of: a red line at start, a
    // poll that measures nothing and says why, the editor opening on what is
    // left with the same words; the procedure saved there polls again.
    void ADamagedProcedureIsRefusedUntilRepaired() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Cтрок в процедуре", 4);
        rig.Ini().WriteString("Конфигурация", "Процедура0", ".begin");
        rig.Ini().WriteString("Конфигурация", "Процедура2", ". Result := U4;");  // compiles without line 1
        rig.Ini().WriteString("Конфигурация", "Процедура3", ".end;");
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        const QString damage =
            QStringLiteral("Процедура расчета температуры в настройках повреждена: нет строки «Процедура1» из 4");
        QTRY_VERIFY(w.Errors()->Count() > 0);
        QVERIFY2(w.Errors()->TextAt(0).endsWith(damage), qPrintable(w.Errors()->TextAt(0)));

        const int errors = w.Errors()->Count();
        QVERIFY(rig.PollToEnd());
        QCOMPARE(PointsOf(*w.Plant()), 0);
        QTRY_VERIFY(w.Errors()->Count() > errors);
        QVERIFY2(w.Errors()->TextAt(0).endsWith(damage), qPrintable(w.Errors()->TextAt(0)));

        {
            ModalScript script;
            script.Then<TfmProcedure>([&damage](TfmProcedure* d) {
                QCOMPARE(d->Editor()->toPlainText(), QStringLiteral("begin\n\n Result := U4;\nend;"));
                QCOMPARE(d->CheckLabel()->text(), damage);
                guitest::SaveScreenshot(d, "dialog-procedure-damaged");
                d->Editor()->setPlainText(QString::fromStdString(DefaultProcedure()));
                d->findChild<QAbstractButton*>("btOK")->click();
            });
            QVERIFY(w.Execute("acExecProc"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(w.Settings().ProcedureDamage.empty());
        QVERIFY(rig.PollToEnd());
        QCOMPARE(PointsOf(*w.Plant()), 12);
    }

    // After a poll the detail view and the graph stay with the silo the
    // operator chose, whatever was polled; with no choice made they show the
    // first silo polled. Nor does the pointer entering the board move them.
    void ThePollKeepsTheChosenSilo() {
        enum Kind { kOneBuilding, kSelected, kFull };
        const struct {
            const char* what;
            Kind kind;
            int chosenBin, chosenCol;  // -1: none chosen
            int shownBin, shownCol;    // what shows after the poll
        } cases[] = {
            {"building 1 polled, a silo of building 2 chosen", kOneBuilding, 1, 2, 1, 2},
            {"the selected polled, one of them chosen", kSelected, 0, 1, 0, 1},
            {"a full poll", kFull, 1, 0, 1, 0},
            {"building 2 polled, nothing chosen", kOneBuilding, -1, -1, 1, 0},
        };
        for (const auto& c : cases) {
            MainRig rig(RigPlant{.units = 2, .silos = 3, .sensors = 2, .buildings = 2});
            rig.StartSim();
            QVERIFY(rig.Start());
            TfmMain& w = *rig.window;
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The graph page has been seen once.
            QVERIFY(w.Execute("acGraphView"));
            QVERIFY(w.Execute("acMainView"));
            if (c.chosenBin >= 0) {
                TfrSiLoBin* frame = w.BoardView()->Frame(c.chosenBin);
                QTest::mouseClick(frame, Qt::LeftButton, {}, frame->CellRect(0, c.chosenCol).center());
            }
            QSignalSpy finished(&w, &TfmMain::pollFinished);
            switch (c.kind) {
                case kOneBuilding: w.OneBuildingMenu()->actions()[c.chosenBin == 1 ? 0 : 1]->trigger(); break;
                case kSelected:
                    w.Board()->BinAt(0)->SiloAt(0, 1)->Selected = true;
                    w.Board()->BinAt(1)->SiloAt(0, 2)->Selected = true;
                    QVERIFY(w.Execute("acSelectExchg"));
                    break;
                case kFull: QVERIFY(w.Execute("acFullExchg")); break;
            }
            QVERIFY2(finished.count() > 0 || finished.wait(30000), c.what);
            QCoreApplication::processEvents();
            TSilos* shown = w.Board()->BinAt(c.shownBin)->SiloAt(0, c.shownCol);
            const QString caption = QStringLiteral("Силкорпус %1 силос %2")
                                        .arg(c.shownBin + 1)
                                        .arg(QString::fromStdString(shown->DisplayName()));
            QVERIFY2(w.BoardView()->FocusedSilo() == shown, c.what);
            QCOMPARE(w.DetailView()->title(), caption);
            QVERIFY2(w.GraphView()->Plot().Silo() == shown, c.what);

            // The operator looks at the history, then the pointer comes back
            // over the board's background.
            w.HistoryView()->setFocus(Qt::MouseFocusReason);
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w.BoardView()->Panel()->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(w.BoardView()->Panel(), &enter);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCOMPARE(w.DetailView()->title(), caption);
            QVERIFY2(w.GraphView()->Plot().Silo() == shown, c.what);
        }
    }

    // Right after the start the board shows the newest stored poll, as a
    // click on it in the history would (the air temperature too); after the
    // configuration dialog, cancelled or confirmed, the poll shown before.
    void TheBoardShowsAStoredPoll() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Местный блок датчика температуры воздуха", 0);
        rig.Ini().WriteInteger("Конфигурация", "Подвеска датчика температуры воздуха", 0);
        rig.Ini().WriteInteger("Конфигурация", "Датчик температуры воздуха", 0);
        const TDateTime now = std::floor(Now() * 1440) / 1440;
        // The newest poll: 15 degrees, a hot spot at the top of 1-2.
        StorePolls(rig.DataFile(), {{now - 1, 12}, {now - 1.0 / 24, 15}}, [](int u, int s, int n, double v) {
            return u == 0 && s == 1 && n == 1 && v == 15 ? 32.5 : v;
        });
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        THistoryView& history = *w.HistoryView();
        const THistoryIndex& index = history.Model()->Index();
        QCOMPARE(index.TotalPolls(), size_t{2});
        const auto newest = index.NewestPoll();
        QVERIFY(newest);
        const int64_t newestKey = index.Poll(newest->first, newest->second).Key;
        QCOMPARE(history.ShownPoll(), std::optional<int64_t>(newestKey));
        TSilos* hot = w.Board()->BinAt(0)->SiloAt(0, 1);
        QCOMPARE(hot->SensorAt(1)->CurrentValue(), 32.5);
        QCOMPARE(TopBandColour(w.BoardView()->Frame(0), 0, 0), QColor(0, 255, 0));
        QCOMPARE(TopBandColour(w.BoardView()->Frame(0), 0, 1), QColor(255, 0, 0));  // above Тмах
        w.IdleUpdate();
        QCOMPARE(w.AirStrip()->Panel(1)->text(), QStringLiteral("15,00°C"));
        // Nothing chosen yet: the detail view and the graph show the board's
        // first silo, not empty rows.
        QCOMPARE(w.DetailView()->title(), QStringLiteral("Силкорпус 1 силос 1-1"));
        QVERIFY(w.GraphView()->Plot().Silo() == w.Board()->BinAt(0)->SiloAt(0, 0));
        guitest::SaveScreenshot(&w, "startup-board-small-plant");

        // The operator looks at the older poll, then opens the dialog.
        int64_t olderKey = newestKey;
        for (size_t d = 0; d < index.DateCount(); ++d)
            for (size_t r = 0; r < index.PollCount(d); ++r)
                if (index.Poll(d, r).Key != newestKey) olderKey = index.Poll(d, r).Key;
        const auto older = index.FindPoll(olderKey);
        QVERIFY(older && olderKey != newestKey);
        history.setFocus(Qt::MouseFocusReason);
        history.setCurrentIndex(history.Model()->PollIndex(older->first, older->second));
        QCOMPARE(history.ShownPoll(), std::optional<int64_t>(olderKey));
        QCOMPARE(hot->SensorAt(1)->CurrentValue(), 12.0);
        for (const bool confirm : {false, true}) {
            ModalScript script;
            script.Then<TfmHardCfg>([confirm](TfmHardCfg* d) { confirm ? d->accept() : d->reject(); });
            QVERIFY(w.Execute("acHardCnfg"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            QVERIFY(guitest::WaitForData(w));
            QCOMPARE(w.HistoryView()->ShownPoll(), std::optional<int64_t>(olderKey));
            QCOMPARE(w.Board()->BinAt(0)->SiloAt(0, 1)->SensorAt(1)->CurrentValue(), 12.0);
            const QList<QModelIndex> selected = w.HistoryView()->selectionModel()->selectedIndexes();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(w.HistoryView()->Model()->EntryAt(selected.front())->Key, olderKey);
        }
    }

    // The window shows before its data file is read: while the file loads
    // the status bar shows the progress, the polls and the actions on the
    // measurements wait, and a scheduled poll that falls due meanwhile runs
    // once the file is read.
    void TheWindowShowsBeforeItsDataIsRead() {
        MainRig rig;
        // Enough points that reading them outlasts the start-up.
        constexpr int kPolls = 40000;
        {
            std::vector<StoredPoll> polls;
            const TDateTime start = std::floor(Now()) - kPolls / 96.0;
            for (int k = 0; k < kPolls; ++k) polls.push_back({start + k / 96.0, 10 + (k % 50) * 0.1});
            StorePolls(rig.DataFile(), polls);
        }
        rig.StartSim();
        rig.SaveIni();
        rig.window = std::make_unique<TfmMain>(rig.Options());
        TfmMain& w = *rig.window;
        QStringList order;
        connect(&w, &TfmMain::dataLoaded, this, [&order] { order << "loaded"; });
        connect(&w, &TfmMain::pollStarted, this, [&order] { order << "poll"; });
        QSignalSpy finished(&w, &TfmMain::pollFinished);
        QVERIFY(w.Startup());
        QVERIFY(w.DataLoading());
        // The schedule's poll falls due now.
        emit w.findChild<TThreadBridge*>()->scheduledPollDue();
        w.show();
        w.IdleUpdate();
        QVERIFY(w.DataLoading());
        QVERIFY(w.findChild<QProgressBar*>("pbLoad")->isVisibleTo(&w));
        for (const char* waiting : {"acFullExchg", "acSelectExchg", "acOpenDAT", "acSaveDAT", "acSaveAsDAT",
                                    "acClearRetro", "acHardCnfg", "acOpenCnf"}) {
            QVERIFY2(!w.Action(waiting)->isEnabled(), waiting);
            QVERIFY2(!w.Execute(waiting), waiting);
        }
        QVERIFY(w.Action("acAbout")->isEnabled());
        QVERIFY(finished.wait(30000));
        QCOMPARE(order, (QStringList{"loaded", "poll"}));
        QVERIFY(!w.findChild<QProgressBar*>("pbLoad")->isVisibleTo(&w));
        QCOMPARE(PointsOf(*w.Plant()), int64_t{12} * (kPolls + 1));
        QCOMPARE(PointsInFile(rig.DataFile()), int64_t{12} * (kPolls + 1));
    }

    // While a poll runs the poll commands and F5 start nothing, the menu is
    // away, the port menu does not pop up, and the window does not close;
    // Escape stops the poll.
    void NothingElseWhileAPollRuns() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Пауза между командами запроса", 250);
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const std::string settingsBefore = testutil::ReadFile(rig.dir.file(kSettingsFileName));
        QSignalSpy started(&w, &TfmMain::pollStarted);
        QSignalSpy finished(&w, &TfmMain::pollFinished);
        QVERIFY(w.Execute("acFullExchg"));
        QCOMPARE(started.count(), 1);
        QCOMPARE(w.CurrentPage(), TfmMain::kExchangePage);
        QTRY_VERIFY(w.ExchangeTitle()->text().startsWith("Опрос ТД"));
        guitest::SaveScreenshot(&w, "main-window-exchange");
        const int errors = w.Errors()->Count();

        QVERIFY(!w.Execute("acFullExchg"));
        QVERIFY(!w.Execute("acSelectExchg"));
        QTest::keyClick(&w, Qt::Key_F5);
        w.OneBuildingMenu()->actions()[0]->trigger();
        for (QAction* menu : w.menuBar()->actions()) QVERIFY(!menu->isEnabled());
        bool popped = false;
        QTimer::singleShot(300, [&popped] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popped = true;
                popup->close();
            }
        });
        QTest::mouseDClick(w.PortPanel(), Qt::LeftButton);
        QTest::qWait(350);
        QVERIFY(!popped);

        ModalScript script;
        QString refusal;
        script.Then<QMessageBox>([&refusal](QMessageBox* box) {
            refusal = box->text();
            box->accept();
        });
        QVERIFY(!w.close());
        QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        QCOMPARE(refusal, QStringLiteral("Сначала нужно остановить опрос"));
        QVERIFY(w.isVisible());
        QVERIFY(testutil::ReadFile(rig.dir.file(kSettingsFileName)) == settingsBefore);

        QCOMPARE(started.count(), 1);
        QCOMPARE(w.Errors()->Count(), errors);  // nothing was tried and refused
        QVERIFY(w.PollRunning());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QVERIFY(!w.PollRunning());
        QCOMPARE(started.count(), 1);
    }

    // A stop keeps and saves what was measured until then.
    void StopKeepsWhatWasMeasured() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Пауза между командами запроса", 150);
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        LineWatch watch(&w);
        QSignalSpy finished(&w, &TfmMain::pollFinished);
        QVERIFY(w.Execute("acFullExchg"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Count(msgcolour::kGreen, "->:") >= 3, 20000);
        w.StopButton()->click();
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        const int64_t measured = PointsOf(*w.Plant());
        QVERIFY2(measured >= 3 && measured < 12, qPrintable(QString::number(measured)));
        QCOMPARE(PointsInFile(rig.DataFile()), measured);
        QVERIFY(!w.Settings().Unsaved);
        QStringList red;
        for (const auto& [colour, text] : watch.lines)
            if (colour == msgcolour::kRed) red << text;
        const qsizetype asked = red.indexOf("Выполняется принудительная остановка процесса опроса");
        const qsizetype done = red.indexOf("Принудительная остановка процесса опроса выполнена");
        QVERIFY(asked >= 0 && done > asked);
    }

    // A data file that cannot be written: the poll's end says so in a red
    // line and keeps the measurements marked unsaved, so that the close asks.
    void AFailedSaveKeepsTheMeasurementsUnsaved() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        // From now on the data file's place is taken by a folder.
        QVERIFY(std::filesystem::create_directory(rig.DataFile()));
        QVERIFY(rig.PollToEnd());
        QCOMPARE(PointsOf(*w.Plant()), int64_t{12});
        QVERIFY(w.Settings().Unsaved);
        QTRY_VERIFY(w.Errors()->Count() > 0);
        ModalScript script;
        script.Then<QMessageBox>(guitest::Answer(false));
        QVERIFY(w.close());
        QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
    }

    // Ending the program from outside (SIGTERM) during a poll: the poll is
    // stopped, its measurements saved, the settings written, no question.
    void EndingDuringAPollSavesEverything() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Пауза между командами запроса", 150);
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        LineWatch watch(&w);
        QVERIFY(w.Execute("acFullExchg"));
        QTRY_VERIFY_WITH_TIMEOUT(watch.Count(msgcolour::kGreen, "->:") >= 2, 20000);
        const std::filesystem::file_time_type before =
            std::filesystem::last_write_time(rig.dir.file(kSettingsFileName));
        ModalScript none;
        w.CloseWithoutQuestions();
        QVERIFY2(none.Errors().isEmpty(), qPrintable(none.Errors().join("; ")));
        QVERIFY(!w.isVisible());
        QVERIFY(!w.PollRunning());
        QVERIFY(PointsInFile(rig.DataFile()) >= 2);
        QVERIFY(std::filesystem::last_write_time(rig.dir.file(kSettingsFileName)) != before);
    }

    // Lines from any thread reach the lists in order, worded for the
    // operator; the message list keeps the newest 500 once it passes 1000;
    // the error list keeps all; the debug log gets every line, also outside
    // debug mode.
    void MessageLinesOnTheirWay() {
        const struct {
            bool debug;
            bool showErrors;
        } cases[] = {{true, false}, {false, true}};
        for (const auto& c : cases) {
            MainRig rig;
            QVERIFY(rig.Start(CommandLineModes{.Debug = c.debug}));
            TfmMain& w = *rig.window;
            w.Action("acShowErr")->setChecked(c.showErrors);
            QVERIFY(w.Action("acDebug")->isVisible() == c.debug);
            LineWatch watch(&w);
            std::thread poster([] {
                PostMsgLine("Нет ответа для контроллера с адресом 1", msgcolour::kRed);
                PostMsgLine("Не совпала длина при ответе от контроллера с адресом 0", msgcolour::kRed);
                PostMsgLine("Ошибка CRC при ответе от КОНТРОЛЛЕРА С АДРЕСОМ 1", msgcolour::kRed);
                for (int i = 1; i <= 1001; ++i) PostMsgLine("строка " + std::to_string(i), msgcolour::kBlue);
            });
            poster.join();
            QTRY_COMPARE(watch.lines.size(), size_t{1004});
            const int errorsBefore = 0;
            if (c.debug) {
                QCOMPARE(w.Messages()->Count(), 503);
                QVERIFY(w.Messages()->TextAt(0).endsWith(" : строка 1001"));
                QVERIFY(w.Messages()->TextAt(502).endsWith(" : строка 499"));
                QCOMPARE(w.Messages()->ColourAt(0), QColor(0, 0, 255));
            } else {
                QCOMPARE(w.Messages()->Count(), 0);
            }
            if (c.showErrors) {
                QCOMPARE(w.Errors()->Count() - errorsBefore, 3);
                QVERIFY(w.Errors()->TextAt(2).endsWith(" : Нет ответа "));
                QVERIFY(w.Errors()->TextAt(1).endsWith(" : Не совпала длина при ответе от коммутатора КР-5"));
                QVERIFY(w.Errors()->TextAt(0).endsWith(" : Ошибка CRC при ответе от местного блока Л4-17Н"));
                QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} : ")
                            .match(w.Errors()->TextAt(0))
                            .hasMatch());
            } else {
                QCOMPARE(w.Errors()->Count(), 0);
            }
            const std::string log = testutil::ReadFile(rig.dir.file("debug.log"));
            QVERIFY(log.find("Ошибка CRC при ответе от местного блока Л4-17Н") != std::string::npos);
            QVERIFY(log.find("строка 1001") != std::string::npos);
        }
    }

    // A scheduled poll that falls due runs; one that falls due while the
    // port is closed is skipped without a word beyond the schedule's line.
    void ScheduledPoll() {
        for (const bool portOpen : {true, false}) {
            MainRig rig;
            // The schedule's clock: a whole minute three seconds after its
            // first pass, whenever the start-up gets there.
            auto first = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
            rig.schedule.now = [first] {
                const auto now = std::chrono::steady_clock::now();
                if (!*first) *first = now;
                return int64_t{1'700'000'037} + std::chrono::duration_cast<std::chrono::seconds>(now - **first).count();
            };
            rig.Ini().WriteInteger("Расписание", "0_period", 60);
            if (portOpen) rig.StartSim();
            QVERIFY(rig.Start());
            TfmMain& w = *rig.window;
            QCOMPARE(w.PortOpen(), portOpen);
            const auto logged = [&rig] {
                return testutil::ReadFile(rig.dir.file("debug.log"))
                           .find("Полный опрос по расписанию: С периодом в 1 мин. - ") != std::string::npos;
            };
            QTRY_VERIFY_WITH_TIMEOUT(logged(), 15000);
            if (portOpen) {
                QTRY_COMPARE_WITH_TIMEOUT(PointsInFile(rig.DataFile()), int64_t{12}, 30000);
            } else {
                QTest::qWait(300);
                QVERIFY(!w.PollRunning());
                QCOMPARE(PointsOf(*w.Plant()), int64_t{0});
                QCOMPARE(w.Errors()->Count(), 0);
            }
        }
    }

    // Without a port ("no_com") a poll starts with the port closed; with a
    // port, a closed one keeps the poll commands away.
    void PollWithoutAPort() {
        for (const bool noCom : {true, false}) {
            MainRig rig;
            QVERIFY(rig.Start(CommandLineModes{.NoCom = noCom}));
            TfmMain& w = *rig.window;
            QVERIFY(!w.PortOpen());
            w.IdleUpdate();
            QCOMPARE(w.Action("acFullExchg")->isEnabled(), noCom);
            QCOMPARE(w.ReadyForPoll(), noCom);
            if (noCom)
                QVERIFY(rig.PollToEnd());
            else
                QVERIFY(!w.Execute("acFullExchg"));
        }
    }

    // A poll against a line where every reply is lost: the window goes on
    // repainting; its event loop never stalls for 100 ms.
    void WindowNeverWaitsForTheLine() {
        MainRig rig;
        rig.Ini().WriteInteger("Конфигурация", "Время ожидания ответа на команду \"Запрос данных\"", 400);
        rig.StartSim();
        rig.sim->Control("fault noreply *");
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        QSignalSpy finished(&w, &TfmMain::pollFinished);
        QVERIFY(w.Execute("acFullExchg"));
        // A window that waits for the line stalls for a whole reply time-out
        // (400 ms) at every attempt; a busy machine may delay a timer once,
        // so a second look decides.
        qint64 stall = LongestStall(1500);
        if (stall >= 100) stall = std::min(stall, LongestStall(1500));
        qInfo("longest stall of the event loop during a poll of a silent line: %lld ms", stall);
        QVERIFY2(stall < 100, qPrintable(QString::number(stall)));
        QVERIFY(w.PollRunning());
        w.StopButton()->click();
        QVERIFY(finished.count() > 0 || finished.wait(10000));
    }

    // A second copy of the program configured for the same port takes it:
    // the first copy closes its port when asked.
    void SecondCopyTakesThePort() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        QVERIFY(w.PortOpen());
        QVERIFY(w.HandOver()->Listening());

        testutil::TempDir second;
        IniFile ini;
        ini.WriteDateTime("Общие", "Последний бэкап", Now());
        MainWindowProps props;
        props.PortNumber = guitest::kRigPort;
        WriteMainWindowProps(ini, props);
        ini.Save(second.file(kSettingsFileName));

        QProcess copy;
        copy.setProgram(QCoreApplication::applicationFilePath());
        copy.setArguments({"--copy", QString::fromStdString(second.path()), w.HandOver()->Folder()});
        copy.start();
        QVERIFY(copy.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!w.PortOpen(), 20000);
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += copy.readAllStandardOutput()).contains("port open"), 20000);
        QCOMPARE(w.PortPanel()->text(), QStringLiteral("COM7 - неактивен"));
        copy.terminate();
        copy.waitForFinished(10000);
    }

    // The demonstration elevator after a poll, as the README shows it, and
    // the graph of the silo with the warming pocket.
    // "Состояние датчиков" follows the measurements: after the start it names
    // the sensor that stopped answering in the stored polls, after a poll it
    // counts that poll too; the detail view marks the sensor and shows the
    // silo's forecast line.
    void SensorHealthInTheWindow() {
        MainRig rig;
        const TDateTime t0 = Now() - 1;
        std::vector<StoredPoll> polls;
        for (int i = 0; i < 6; ++i) polls.push_back({t0 + i / 24.0, 15.0 + 0.3 * i});
        StorePolls(rig.DataFile(), polls, [](int u, int s, int n, double v) {
            return u == 0 && s == 1 && n == 0 && v > 15.7 ? kNoValue : v + n;
        });
        rig.StartSim(R"(<plant units="2" silos="3" sensors="2" default="15.0">
                          <sensor unit="0" silo="1" no="0" state="missing"/></plant>)");
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        auto* health = w.findChild<THealthView*>();
        QVERIFY(health);
        const THealthModel& m = *health->Model();
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.data(m.index(0, THealthModel::kSilo)).toString(), QStringLiteral("1-2"));
        QCOMPARE(m.data(m.index(0, THealthModel::kSensor)).toString(), QStringLiteral("ТД 1"));
        QCOMPARE(m.data(m.index(0, THealthModel::kReason)).toString(), QStringLiteral("нет ответа в 3 из 6 опросов"));

        QVERIFY(rig.PollToEnd());
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.data(m.index(0, THealthModel::kReason)).toString(), QStringLiteral("нет ответа в 4 из 7 опросов"));

        // "Экран" shows the list; a double click shows the silo in the detail
        // view with the sensor marked.
        auto* dock = w.findChild<QDockWidget*>("dkHealth");
        QVERIFY(dock && dock->isHidden());
        w.findChild<QAction*>("acHealthView")->trigger();
        QVERIFY(!dock->isHidden());
        QTest::qWait(50);
        QTableView* table = health->Table();
        const QPoint cell = table->visualRect(m.index(0, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
        TDetailView* detail = w.findChild<TDetailView*>();
        QVERIFY(detail->title().endsWith(QStringLiteral("силос 1-2")));
        const TDetailModel& d = *detail->Model();
        QCOMPARE(d.data(d.index(1, TDetailModel::kName)).toString(), QStringLiteral("ТД 1 ⚠"));
        QCOMPARE(d.data(d.index(0, TDetailModel::kName)).toString(), QStringLiteral("ТД 2"));
        QVERIFY(detail->ForecastLabel()->text().startsWith(QStringLiteral("Прогноз: ")));
        QTest::qWait(50);
        guitest::SaveScreenshot(&w, "sensor-health-window");
    }

    // The window's mailer: a level-2 alarm raised by a poll goes out as a mail
    // to the recipients of "Почта" (the test's own SMTP server), naming the
    // silo, the sensor and the value.
    void MailsALevelTwoAlarm() {
        testmail::SmtpSink sink;
        MainRig rig;
        rig.Ini().WriteBool("Контроль уставок", "Уставка 3", true);
        rig.Ini().WriteInteger("Контроль уставок", "Оверлей уставки 3", 2);
        rig.Ini().WriteBool("Почта", "Отправлять", true);
        rig.Ini().WriteString("Почта", "Сервер", "127.0.0.1");
        rig.Ini().WriteInteger("Почта", "Порт", sink.Port());
        rig.Ini().WriteInteger("Почта", "Шифрование", 0);
        rig.Ini().WriteString("Почта", "Отправитель", "silotherm@elevator.example");
        rig.Ini().WriteString("Почта", "Получатели", "dispatcher@elevator.example");
        rig.StartSim(R"(<plant units="2" silos="3" sensors="2" default="15.0">
                          <sensor unit="1" silo="2" no="1" t="41.5"/></plant>)");
        QVERIFY(rig.Start());
        QVERIFY(rig.PollToEnd());
        QVERIFY(sink.WaitForMails(1, std::chrono::seconds(20)));
        const testmail::ReceivedMail mail = sink.Mails().front();
        QCOMPARE(mail.To, std::vector<std::string>{"dispatcher@elevator.example"});
        const size_t body = mail.Data.find("\r\n\r\n");
        const QString text = QString::fromStdString(testmail::DecodeBase64(mail.Data.substr(body + 4)));
        QVERIFY2(text.contains(QStringLiteral("Силос 2-3, датчик 2: 41,5 °C")), qPrintable(text));
        QTest::qWait(200);
        QCOMPARE(sink.Mails().size(), size_t{1});  // one alarm, one mail
    }
#ifdef SILOTHERM_TEST_MQTT
    // With MQTT on, each finished poll goes to the broker; a broker that is
    // down is one red line for the whole outage, and its return publishes the
    // next poll.
    void PublishesEachFinishedPollOverMqtt() {
        if (mqtttest::BrokerProgram().empty()) QSKIP("mosquitto is not installed");
        mqtttest::Broker broker;  // started later
        MainRig rig;
        rig.Ini().WriteString("MQTT", "Включено", "1");
        rig.Ini().WriteString("MQTT", "Брокер", "127.0.0.1");
        rig.Ini().WriteInteger("MQTT", "Порт", broker.Port());
        rig.Ini().WriteString("MQTT", "Площадка", "gui");
        rig.Ini().WriteInteger("MQTT", "Тайм-аут", 1);
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        w.Action("acShowErr")->setChecked(true);
        LineWatch watch(&w);
        const QString mqttLine = QStringLiteral("MQTT: ");

        QVERIFY(rig.PollToEnd());
        QTRY_COMPARE_WITH_TIMEOUT(watch.Count(msgcolour::kRed, mqttLine), 1, 10000);
        QVERIFY(rig.PollToEnd());
        QTest::qWait(2000);  // the second delivery's time-out has passed
        QCOMPARE(watch.Count(msgcolour::kRed, mqttLine), 1);
        int inErrorList = 0;
        for (int i = 0; i < w.Errors()->Count(); ++i) inErrorList += w.Errors()->TextAt(i).contains(mqttLine);
        QCOMPARE(inErrorList, 1);
        guitest::SaveScreenshot(&w, QStringLiteral("mqtt-broker-down"));

        QVERIFY(broker.Start());
        mqtttest::Subscriber sub(broker.Port());
        QVERIFY(rig.PollToEnd());
        QVERIFY(sub.WaitForCount(2 * 3 + 1, std::chrono::seconds(10)));
        QTRY_COMPARE_WITH_TIMEOUT(watch.Count(msgcolour::kBlue, mqttLine), 1, 10000);
        const auto got = sub.Messages();
        QCOMPARE(got.at("silotherm/gui/alarm_level"), std::string("0"));
        const TSilos& silo = *w.Plant()->UnitAt(1)->SilosAt(2);
        const std::string payload = got.at("silotherm/gui/Силкорпус 1/" + silo.DisplayName());
        const double first = silo.SensorAt(0)->CurrentValue();
        QVERIFY(first > 14 && first < 16);
        QVERIFY2(payload.find("\"values\":[" + JsonTemperature(first) + ",") != std::string::npos, payload.c_str());
    }
#endif

    void DemoScreenshots() {
        MainRig rig;
        const std::string demo = std::string(SILOTHERM_SOURCE_DIR) + "/data/demo";
        rig.UseDemo(demo);
        rig.Ini().WriteInteger("Конфигурация", "Пауза включения модуля", 0);
        rig.Ini().WriteInteger("Конфигурация", "Пауза отключения модуля", 0);
        rig.Ini().WriteInteger("Конфигурация", "Пауза между командами запроса", 0);
        const ft3sim::SimPlant simPlant = ft3sim::SimPlant::Load(rig.dir.file("plant.xml"));
        {
            // A week of polls every six hours: the warming pocket rose from
            // the grain's temperature to where it stands now, the rest
            // followed the days a little.
            THardConfig plant(4, 10, 6);
            const SeriesSettings series;
            const TDateTime now = Now();
            for (int step = 28; step >= 1; --step) {
                const TDateTime t = std::floor((now - step * 0.25) * 96) / 96;
                const double daysAgo = now - t;
                for (int u = 0; u < 4; ++u)
                    for (int s = 0; s < 10; ++s)
                        for (int n = 0; n < 6; ++n) {
                            const ft3sim::SimSensor& sim = simPlant.At(u, s, n);
                            if (sim.state != ft3sim::SensorState::Ok) continue;
                            const double current = simPlant.TemperatureAt(u, s, n, 0);
                            const double v = sim.drift > 0
                                                 ? current - (current - 13.0) * daysAgo / 7.5
                                                 : current + 0.4 * std::sin(daysAgo * 6.283 + n);
                            TTIT* sensor = plant.UnitAt(u)->SilosAt(s)->SensorAt(n);
                            sensor->ClearReadings();
                            sensor->AddArchiveReading(std::round(v * 10) / 10, t, true, series);
                            sensor->StorePoint(t, series);
                        }
            }
            SaveDataFile(plant, rig.DataFile());
        }
        rig.StartSim(testutil::ReadFile(rig.dir.file("plant.xml")));
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        w.resize(1120, 700);
        // Right after the start the board shows the newest stored poll.
        QVERIFY(w.HistoryView()->ShownPoll());
        QCOMPARE(TopBandColour(w.BoardView()->Frame(0), 0, 0), QColor(0, 255, 0));
        QTest::qWait(50);
        guitest::SaveScreenshot(&w, "startup-board");
        QVERIFY(rig.PollToEnd());
        QCOMPARE(w.IndicatorState(), 2);  // the hot spot is above Тмах, watched as an error
        TfrSiLoBin* second = w.BoardView()->Frame(1);
        QCOMPARE(TopBandColour(second, 1, 1), QColor(0, 255, 0));
        w.BoardView()->Frame(0)->SetCurrentCell(0, 2);  // silo 103
        w.IdleUpdate();
        QTest::qWait(50);
        guitest::SaveScreenshot(&w, "main-window");
        QVERIFY(w.Execute("acGraphView"));
        QCOMPARE(w.CurrentPage(), TfmMain::kGraphPage);
        QTest::qWait(100);
        guitest::SaveScreenshot(&w, "graph");
        QVERIFY(w.Execute("acMainView"));

        // Silo 305, whose second sensor's line is broken (a value about
        // 288,670): the hidden graph takes the silo but draws nothing until
        // its page shows; then the axis fits the other sensors and the break
        // stands on its top edge.
        TGraphPlot& plot = w.GraphView()->Plot();
        const QList<QPointF> before = plot.Line(0)->points();
        w.BoardView()->Frame(2)->SetCurrentCell(0, 4);
        TSilos* broken = w.Board()->BinAt(2)->SiloAt(0, 4);
        QVERIFY(broken->SensorAt(1)->CurrentValue() > kBreakLimit);
        QCOMPARE(plot.Silo(), broken);
        QCOMPARE(plot.Line(0)->points(), before);
        QVERIFY(w.Execute("acGraphView"));
        QTest::qWait(100);
        QVERIFY(plot.Line(0)->points() != before);
        QVERIFY(plot.OverMarks(1)->count() >= 1);
        const QValueAxis* axis = plot.TemperatureAxis();
        QVERIFY(axis->min() >= kShortLimit && axis->max() <= kBreakLimit);
        QVERIFY((axis->max() - axis->min()) / axis->tickInterval() <= 40);
        guitest::SaveScreenshot(&w, "graph-broken-sensor");
        QVERIFY(w.Execute("acMainView"));
    }
};

namespace {

// A second copy of the program for SecondCopyTakesThePort: the window on
// its own folder, "port open" on stdout once its port is open.
int RunCopy(int argc, char** argv) {
    TApplication app(argc, argv);
    TMainOptions options;
    options.ProgramDir = argv[2];
    options.HandOverFolder = QString::fromLocal8Bit(argv[3]);
    SetLogDir(options.ProgramDir);
    TfmMain window(options);
    if (!window.Startup()) return 1;
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.PortOpen()) return;
        std::fputs("port open\n", stdout);
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(20);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--copy") return RunCopy(argc, argv);
    QApplication app(argc, argv);
    UseProgramLocale();
    MainPollTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainpoll_test.moc"
