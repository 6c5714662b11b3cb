// A program folder with a small plant, the controller simulator on the
// configured port, and the main window started on that folder - what the
// main window's tests drive.
//
//   MainRig rig;                       // 2 units x 3 silos x 2 sensors, one building
//   rig.StartSim();                    // ft3sim on port 7
//   rig.Start();                       // Startup, show, ShowStep
//   rig.window->Execute("acFullExchg");
//
// Every rig has its own folders (program, port, hand-over), so tests that run
// at once never meet.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/mainwindow.h"
#include "common/datetime.h"
#include "common/logfile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/siloboard.h"
#include "plant/tit.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/programdir.h"
#include "simserver.h"
#include "testutil.h"

namespace guitest {

using namespace silotherm;

// The modal dialogs a test expects, in order: each step runs on the next
// modal window that appears and must close it. A modal of another type, or
// one more than the script holds, is recorded as an error and closed, so
// that nothing hangs; so is a script that is still waiting after its limit.
class ModalScript : public QObject {
public:
    explicit ModalScript(int limitMs = 20000) {
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(10);
        deadline_.start();
        limitMs_ = limitMs;
    }

    template <class D>
    ModalScript& Then(std::function<void(D*)> fn) {
        steps_.push_back([fn](QWidget* modal) {
            auto* dialog = qobject_cast<D*>(modal);
            if (!dialog) return false;
            fn(dialog);
            return true;
        });
        names_.push_back(QString::fromLatin1(D::staticMetaObject.className()));
        return *this;
    }

    int Done() const { return done_; }
    bool Finished() const { return done_ == static_cast<int>(steps_.size()); }
    const QStringList& Errors() const { return errors_; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (!Finished() && deadline_.elapsed() > limitMs_) {
                errors_ << QStringLiteral("no %1 appeared").arg(names_.value(done_));
                timer_.stop();
            }
            return;
        }
        if (modal == last_) {
            // The step left its dialog open: close it, the script goes on.
            if (++sameTicks_ > 100) modal->close();
            return;
        }
        sameTicks_ = 0;
        last_ = modal;
        if (Finished()) {
            errors_ << QStringLiteral("unexpected %1").arg(QString::fromLatin1(modal->metaObject()->className()));
            modal->close();
            return;
        }
        if (!steps_[static_cast<size_t>(done_)](modal)) {
            errors_ << QStringLiteral("expected %1, got %2")
                           .arg(names_.value(done_), QString::fromLatin1(modal->metaObject()->className()));
            modal->close();
        }
        ++done_;
    }

    QTimer timer_;
    QElapsedTimer deadline_;
    int limitMs_ = 20000;
    std::vector<std::function<bool(QWidget*)>> steps_;
    QStringList names_;
    QPointer<QWidget> last_;
    int sameTicks_ = 0;
    int done_ = 0;
    QStringList errors_;
};

// Clicks the button with that object name inside a dialog.
inline void Click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
}

// Answers a message box with Yes or No (the box's text is kept for checks).
inline std::function<void(QMessageBox*)> Answer(bool yes, QString* text = nullptr) {
    return [yes, text](QMessageBox* box) {
        if (text) *text = box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    };
}

inline constexpr int kRigPort = 7;

// Waits until the data file the window reads behind its start-up (and after
// "Открыть данные..." or the configuration dialog) is read.
inline bool WaitForData(TfmMain& window, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (window.DataLoading() && clock.elapsed() < timeoutMs) QTest::qWait(5);
    return !window.DataLoading();
}

struct RigPlant {
    int units = 2;
    int silos = 3;
    int sensors = 2;
    // One building: `units` rows x `silos` columns holding every silo; more
    // buildings: building b holds unit b in one row.
    int buildings = 1;
};

class MainRig {
public:
    explicit MainRig(RigPlant plant = {}) : plant_(plant) {
        ::setenv("SILOTHERM_PORT_DIR", portDir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        SetLogDir(dir.path());
        WriteSettings();
        WriteLayout();
    }
    ~MainRig() {
        window.reset();
        if (sim) sim->Stop();
    }
    MainRig(const MainRig&) = delete;
    MainRig& operator=(const MainRig&) = delete;

    // Settings of the folder before the start; the defaults are a quick poll
    // (no pauses) on port 7 and a backup made just now (no reminder).
    IniFile& Ini() { return ini_; }
    void SaveIni() { ini_.Save(SettingsFilePath(dir.path())); }

    // ft3sim answering on port 7; the plant's sensors at 15 °C unless the
    // plant text says otherwise.
    void StartSim(std::string plantXml = {}) {
        if (plantXml.empty())
            plantXml = "<plant units=\"" + std::to_string(plant_.units) + "\" silos=\"" +
                       std::to_string(plant_.silos) + "\" sensors=\"" + std::to_string(plant_.sensors) +
                       "\" default=\"15.0\"/>";
        sim = std::make_unique<ft3sim::SimThread>(ft3sim::SimPlant::Parse(plantXml), ft3sim::SimOptions{},
                                                  portDir.file("COM" + std::to_string(kRigPort)));
    }

    TMainOptions Options(CommandLineModes modes = {}) {
        TMainOptions options;
        options.ProgramDir = dir.path();
        options.Modes = modes;
        options.HandOverFolder = QString::fromStdString(dir.file("copies"));
        options.Schedule = schedule;
        return options;
    }

    // The window on the folder: start-up, shown, show step. False when the
    // start-up ended the program.
    bool Start(CommandLineModes modes = {}) {
        SaveIni();
        window = std::make_unique<TfmMain>(Options(modes));
        if (!window->Startup()) return false;
        window->resize(1000, 640);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        window->ShowStep();
        return WaitForData(*window);
    }

    // Runs the action and waits for the poll to be completed.
    bool PollToEnd(const QString& action = QStringLiteral("acFullExchg"), int timeoutMs = 30000) {
        QSignalSpy finished(window.get(), &TfmMain::pollFinished);
        if (!window->Execute(action)) return false;
        return finished.count() > 0 || finished.wait(timeoutMs);
    }

    std::string DataFile() const { return dir.file("baza.dxml"); }

    // The demonstration elevator of data/demo instead of the small plant:
    // its settings (a backup made now), layout, data file and simulator
    // plant.
    void UseDemo(const std::string& demoDir) {
        for (const char* name : {"SiloBins.xml", "baza.dxml", "plant.xml"})
            std::filesystem::copy_file(demoDir + "/" + name, dir.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        std::string text = testutil::ReadFile(demoDir + "/silotherm.INI");
        const std::string now = FormatDateTime("dd.mm.yyyy hh:nn:ss", Now());
        text.replace(text.find("@NOW@"), 5, now);
        ini_ = IniFile::Parse(text);
    }

    testutil::TempDir dir;
    testutil::TempDir portDir;
    TTimerTh::Options schedule;
    std::unique_ptr<ft3sim::SimThread> sim;
    std::unique_ptr<TfmMain> window;

private:
    void WriteSettings() {
        ini_.WriteDateTime("Общие", "Последний бэкап", Now());
        ini_.WriteInteger("Конфигурация", "Силкорпусов", plant_.buildings);
        ini_.WriteInteger("Конфигурация", "Блоков", plant_.units);
        ini_.WriteInteger("Конфигурация", "ТУРов", plant_.silos);
        ini_.WriteInteger("Конфигурация", "ТД в ТУР", plant_.sensors);
        ini_.WriteInteger("Конфигурация", "Пауза включения модуля", 0);
        ini_.WriteInteger("Конфигурация", "Пауза отключения модуля", 0);
        ini_.WriteInteger("Конфигурация", "Пауза между командами запроса", 0);
        ini_.WriteInteger("Конфигурация", "Время ожидания ответа на команду \"Запрос данных\"", 200);
        MainWindowProps props;
        props.PortNumber = kRigPort;
        WriteMainWindowProps(ini_, props);
    }

    // Every silo placed, unit by unit in rows, every sensor set up for the
    // simulator's copper sensors.
    void WriteLayout() {
        THardConfig config(plant_.units, plant_.silos, plant_.sensors);
        TSiloBoard board(config);
        board.CreateBins(plant_.buildings);
        const bool single = plant_.buildings == 1;
        for (int b = 0; b < plant_.buildings; ++b) {
            board.BinAt(b)->Resize(single ? plant_.units : 1, plant_.silos);
            board.BinAt(b)->Top = b * 100;
        }
        for (int u = 0; u < plant_.units; ++u)
            for (int s = 0; s < plant_.silos; ++s) {
                TSilos* silo = config.UnitAt(u)->SilosAt(s);
                if (single)
                    board.BinAt(0)->PlaceSilo(u, s, silo);
                else if (u < plant_.buildings)
                    board.BinAt(u)->PlaceSilo(0, s, silo);
                for (const auto& sensor : silo->Sensors()) {
                    sensor->Off = ft3sim::kSensorR0;
                    sensor->Mult = ft3sim::kSensorMult;
                }
            }
        SaveLayout(board, dir.file(kDefaultLayoutFileName));
    }

    RigPlant plant_;
    IniFile ini_;
};

}  // namespace guitest
