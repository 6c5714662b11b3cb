// A small plant on a board, shown in a board view, for the board's window
// tests: units of silos with sensors that are set up (R0 = 50), values
// given per silo, and helpers that drive the modal dialogs the building's
// actions open.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "settings/inifile.h"
#include "views/framesilobin.h"
#include "views/siloboardview.h"

namespace guitest {

struct BoardFixture {
    BoardFixture(int units, int silosPerUnit, int sensorsPerSilos)
        : plant(units, silosPerUnit, sensorsPerSilos), board(plant) {
        for (const auto& unit : plant.Units())
            for (const auto& silo : unit->Silos())
                for (const auto& sensor : silo->Sensors()) sensor->Off = 50;
    }

    silotherm::TSilos* Silo(int unit, int silo) const { return plant.UnitAt(unit)->SilosAt(silo); }

    // The sensor's value as a fresh poll leaves it.
    void SetValue(silotherm::TTIT* sensor, double value) {
        sensor->ClearReadings();
        sensor->AddArchiveReading(value, silotherm::Now(), true, series);
    }
    // Every sensor of the silo at `value`.
    void SetValues(silotherm::TSilos* silo, double value) {
        for (const auto& sensor : silo->Sensors()) SetValue(sensor.get(), value);
    }

    // The buildings, in board order, sized and placed as a layout file
    // would leave them (layout not active yet).
    struct BinSpec {
        int rows, cols, left, top;
    };
    void MakeBins(std::initializer_list<BinSpec> specs) {
        board.CreateBins(static_cast<int>(specs.size()));
        int i = 0;
        for (const BinSpec& spec : specs) {
            silotherm::TSiloBin& bin = *board.BinAt(i++);
            bin.Resize(spec.rows, spec.cols);
            bin.Left = spec.left;
            bin.Top = spec.top;
        }
    }

    void Show(bool admin = true) {
        isAdmin = admin;
        view.SetAdministratorCheck([this] { return isAdmin; });
        view.Build(board, series, &ini);
        view.resize(900, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    silotherm::TfrSiLoBin* Frame(int index) const { return view.Frame(index); }

    silotherm::THardConfig plant;
    silotherm::TSiloBoard board;
    silotherm::SeriesSettings series;
    silotherm::IniFile ini;
    bool isAdmin = true;
    silotherm::TSiloBoardView view;
};

// Runs `fn` on the next modal dialog of type D once it shows (the action
// that opens it blocks in exec); `ran` tells the test that it did. A dialog
// of another type is closed, and the wait ends after a few seconds, so that
// nothing hangs.
template <class D>
void OnModal(std::function<void(D*)> fn, bool* ran = nullptr) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn, ran] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<D*>(modal)) {
            timer->stop();
            timer->deleteLater();
            // fn may take the dialog away (a board freed under it).
            QPointer<D> alive(dialog);
            fn(dialog);
            if (ran) *ran = true;
            // A failed check returns early from fn: never leave the dialog open.
            if (alive && alive->isVisible()) alive->reject();
            return;
        }
        if (modal || ++*tries > 200) {
            timer->stop();
            timer->deleteLater();
            if (modal) modal->close();
        }
    });
    timer->start(10);
}

}  // namespace guitest
