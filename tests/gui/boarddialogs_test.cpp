// The board's dialogs: the building and silo dialogs write back on their
// confirming button only, the picker offers the silos no building holds and
// remembers where to continue, the configuration dialog keeps the plant
// counts within their limits, and dialogs reopen where they were left.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>

#include "boardfixture.h"
#include "guitest.h"
#include "settings/mainwindowprops.h"
#include "views/hardcfg.h"
#include "views/selectsilos.h"
#include "views/silobinparam.h"
#include "views/silosparam.h"

using namespace silotherm;
using guitest::BoardFixture;
using guitest::OnModal;

namespace {

template <class W>
W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w) qFatal("no %s", name);
    return w;
}

void Click(QWidget* dialog, const char* button) { Child<QPushButton>(dialog, button)->click(); }

QStringList Entries(const QTreeWidgetItem* unit) {
    QStringList out;
    for (int i = 0; i < unit->childCount(); ++i) out << unit->child(i)->text(0);
    return out;
}

}  // namespace

class BoardDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void BuildingDialogWritesBackOnApplyOnly() {
        for (const bool apply : {true, false}) {
            BoardFixture f(1, 4, 6);
            f.MakeBins({{1, 4, 10, 0}});
            f.Show();
            QSignalSpy buildings(&f.view, &TSiloBoardView::buildingsChanged);
            bool ran = false;
            OnModal<TfmSiloBinParam>(
                [apply](TfmSiloBinParam* d) {
                    QCOMPARE(Child<QSpinBox>(d, "edNo")->value(), 1);
                    QCOMPARE(Child<QLineEdit>(d, "edName")->text(), QStringLiteral("Силкорпус 1"));
                    QCOMPARE(Child<QSpinBox>(d, "edCols")->value(), 4);
                    Child<QSpinBox>(d, "edNo")->setValue(7);
                    Child<QLineEdit>(d, "edName")->setText(QStringLiteral("Корпус Б"));
                    Child<QSpinBox>(d, "edRows")->setValue(2);
                    Child<QSpinBox>(d, "edCols")->setValue(5);
                    Child<QSpinBox>(d, "edColWidth")->setValue(60);
                    Child<QSpinBox>(d, "edIndicator")->setValue(6);
                    // Limits of the fields.
                    Child<QSpinBox>(d, "edIndicator")->setValue(40);
                    QCOMPARE(Child<QSpinBox>(d, "edIndicator")->value(), 32);
                    Child<QSpinBox>(d, "edIndicator")->setValue(6);
                    Child<QSpinBox>(d, "edColWidth")->setValue(20);
                    QCOMPARE(Child<QSpinBox>(d, "edColWidth")->value(), 50);
                    Child<QSpinBox>(d, "edColWidth")->setValue(60);
                    if (apply) guitest::SaveScreenshot(d, "dialog-building");
                    Click(d, apply ? "btApply" : "btCancel");
                },
                &ran);
            f.Frame(0)->findChild<QAction*>("acParam")->trigger();
            QVERIFY(ran);

            const TSiloBin& bin = *f.board.BinAt(0);
            if (apply) {
                QCOMPARE(bin.Number, 7);
                QCOMPARE(bin.Caption, std::string("Корпус Б"));
                QCOMPARE(bin.RowCount(), 2);
                QCOMPARE(bin.ColCount(), 5);
                QCOMPARE(bin.ColWidth, 60);
                QCOMPARE(bin.IndicatorHeight, 6);
                QCOMPARE(bin.RowHeight(), 38);
                QCOMPARE(f.Frame(0)->size(), QSize(5 * 60 + 8, 2 * 38 + 20));
                QCOMPARE(f.view.BuildingCaptions(), QStringList{QStringLiteral("Корпус Б")});
                QCOMPARE(buildings.count(), 1);
            } else {
                QCOMPARE(bin.Number, 1);
                QCOMPARE(bin.Caption, std::string("Силкорпус 1"));
                QCOMPARE(bin.RowCount(), 1);
                QCOMPARE(bin.ColCount(), 4);
                QCOMPARE(bin.ColWidth, 50);
                QCOMPARE(bin.IndicatorHeight, 8);
                QCOMPARE(buildings.count(), 0);
            }
        }
    }

    // "Сохранить" writes every field, the name as shown even in its default
    // form; "Отмена" writes nothing. Name and label are editable only under
    // "Можно редактировать номера силосов".
    void SiloDialogWritesBackOnSaveOnly() {
        for (const bool save : {true, false}) {
            BoardFixture f(2, 4, 6);
            f.MakeBins({{1, 4, 10, 0}});
            f.board.BinAt(0)->Number = 3;
            TSilos* silo = f.Silo(1, 2);
            f.board.BinAt(0)->PlaceSilo(0, 1, silo);
            f.Show();
            f.view.SetNamesEditable(false);
            f.Frame(0)->SetCurrentCell(0, 1);
            bool ran = false;
            OnModal<TfmSilosParam>(
                [save](TfmSilosParam* d) {
                    QCOMPARE(Child<QLineEdit>(d, "edBin")->text(), QStringLiteral("3"));
                    QCOMPARE(Child<QLineEdit>(d, "edUnit")->text(), QStringLiteral("2"));
                    QCOMPARE(Child<QLineEdit>(d, "edSilos")->text(), QStringLiteral("3"));
                    QCOMPARE(Child<QLineEdit>(d, "edName")->text(), QStringLiteral("2-3"));
                    QVERIFY(Child<QLineEdit>(d, "edName")->isReadOnly());
                    QVERIFY(Child<QSpinBox>(d, "edLabel")->isReadOnly());
                    // No arrival date: today is offered.
                    QCOMPARE(Child<QDateEdit>(d, "edLoadDate")->date(), QDate::currentDate());
                    Child<QLineEdit>(d, "edTypeCorn")->setText(QStringLiteral("Пшеница"));
                    Child<QLineEdit>(d, "edClassCorn")->setText(QStringLiteral("3 класс"));
                    Child<QDateEdit>(d, "edLoadDate")->setDate(QDate(2023, 9, 14));
                    Child<QTimeEdit>(d, "edLoadTime")->setTime(QTime(8, 30, 15));
                    Child<QDoubleSpinBox>(d, "edMoisture")->setValue(13.5);
                    Child<QDoubleSpinBox>(d, "edMass")->setValue(1250.75);
                    Child<QLineEdit>(d, "edOperName")->setText(QStringLiteral("Иванова"));
                    if (save) guitest::SaveScreenshot(d, "dialog-silo");
                    Click(d, save ? "btSave" : "btCancel");
                },
                &ran);
            f.Frame(0)->findChild<QAction*>("acSilosParam")->trigger();
            QVERIFY(ran);

            if (save) {
                QCOMPARE(silo->SilosName, std::string("2-3"));
                QCOMPARE(silo->TypeCorn, std::string("Пшеница"));
                QCOMPARE(silo->ClassCorn, std::string("3 класс"));
                QCOMPARE(silo->LoadData, EncodeDateTime(2023, 9, 14, 8, 30, 15, 0));
                QCOMPARE(silo->Moisture, 13.5);
                QCOMPARE(silo->Mass, 1250.75);
                QCOMPARE(silo->OperName, std::string("Иванова"));
                QCOMPARE(silo->SilosLabel, 255);
            } else {
                QCOMPARE(silo->SilosName, std::string());
                QCOMPARE(silo->TypeCorn, std::string());
                QCOMPARE(silo->LoadData, 0.0);
                QCOMPARE(silo->Moisture, 0.0);
                QCOMPARE(silo->OperName, std::string());
            }
        }

        // With the option on, the name and the label are the operator's.
        BoardFixture f(1, 2, 6);
        TSilos* silo = f.Silo(0, 0);
        silo->LoadData = EncodeDateTime(2024, 1, 5, 17, 45, 0, 0);
        TfmSilosParam dialog(*silo, 1, true);
        QCOMPARE(Child<QDateEdit>(&dialog, "edLoadDate")->date(), QDate(2024, 1, 5));
        QCOMPARE(Child<QTimeEdit>(&dialog, "edLoadTime")->time(), QTime(17, 45));
        QVERIFY(!Child<QLineEdit>(&dialog, "edName")->isReadOnly());
        Child<QLineEdit>(&dialog, "edName")->setText(QStringLiteral("Южный-1"));
        Child<QSpinBox>(&dialog, "edLabel")->setValue(300);
        dialog.Store(*silo);
        QCOMPARE(silo->SilosName, std::string("Южный-1"));
        QCOMPARE(silo->SilosLabel, 256);
        QCOMPARE(silo->LoadData, EncodeDateTime(2024, 1, 5, 17, 45, 0, 0));
    }

    // The picker lists every unit with its silos that no building holds;
    // "Выбрать" on a unit keeps it open, on a silo places that silo in the
    // focused cell and remembers the next free silo of the unit.
    void PickerPlacesAnUnplacedSilo() {
        BoardFixture f(2, 4, 6);
        f.MakeBins({{1, 4, 10, 0}});
        TSiloBin& bin = *f.board.BinAt(0);
        bin.PlaceSilo(0, 0, f.Silo(0, 0));
        bin.PlaceSilo(0, 2, f.Silo(0, 2));
        f.Show();
        f.Frame(0)->SetCurrentCell(0, 1);
        bool ran = false;
        OnModal<TfmSelectSilos>(
            [](TfmSelectSilos* d) {
                auto* tree = Child<QTreeWidget>(d, "tvSilos");
                QCOMPARE(tree->topLevelItemCount(), 2);
                QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("МБ 1"));
                QCOMPARE(Entries(tree->topLevelItem(0)), (QStringList{"1-2", "1-4"}));
                QCOMPARE(Entries(tree->topLevelItem(1)), (QStringList{"2-1", "2-2", "2-3", "2-4"}));
                tree->expandAll();
                tree->setCurrentItem(tree->topLevelItem(0));
                Click(d, "btSelect");
                QVERIFY(d->isVisible());  // a unit is no choice
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
                guitest::SaveScreenshot(d, "dialog-silo-picker");
                Click(d, "btSelect");
            },
            &ran);
        f.Frame(0)->findChild<QAction*>("acConnect")->trigger();
        QVERIFY(ran);
        QCOMPARE(bin.SiloAt(0, 1), f.Silo(0, 1));
        QCOMPARE(f.view.FocusedSilo(), f.Silo(0, 1));
        const SiloPickerChoice next = ReadSiloPickerChoice(f.ini);
        QCOMPARE(next.MB, 0);
        QCOMPARE(next.TUR, 3);  // "1-4", the next free silo
    }

    // Where the picker opens and what it remembers on leaving.
    void PickerRemembersWhereToContinue() {
        BoardFixture f(2, 3, 6);
        f.MakeBins({{1, 4, 10, 0}});
        TSiloBin& bin = *f.board.BinAt(0);
        for (int i = 0; i < 3; ++i) bin.PlaceSilo(0, i, f.Silo(0, i));  // unit 1 is full

        const struct {
            SiloPickerChoice stored;
            QString openOn;  // the current entry when the picker opens
        } opening[] = {
            {{1, 1}, "2-2"},
            {{1, -1}, "МБ 2"},
            {{1, 7}, "МБ 2"},  // a silo that is gone: its unit
            {{-1, -1}, ""},
        };
        for (const auto& c : opening) {
            WriteSiloPickerChoice(f.ini, c.stored);
            TfmSelectSilos picker(f.board, &f.ini);
            QTreeWidgetItem* current = Child<QTreeWidget>(&picker, "tvSilos")->currentItem();
            QCOMPARE(current ? current->text(0) : QString(), c.openOn);
        }

        // The full unit is listed without silos; choosing it keeps the picker open.
        {
            TfmSelectSilos picker(f.board, &f.ini);
            auto* tree = Child<QTreeWidget>(&picker, "tvSilos");
            QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
            picker.show();
            tree->setCurrentItem(tree->topLevelItem(0));
            picker.Choose();
            QVERIFY(picker.isVisible());
            picker.reject();  // leaving on a unit remembers the unit
            QCOMPARE(ReadSiloPickerChoice(f.ini).MB, 0);
            QCOMPARE(ReadSiloPickerChoice(f.ini).TUR, -1);
        }
        // The last free silo of a unit chosen: the unit is remembered.
        {
            TfmSelectSilos picker(f.board, &f.ini);
            auto* tree = Child<QTreeWidget>(&picker, "tvSilos");
            picker.show();
            tree->setCurrentItem(tree->topLevelItem(1)->child(2));
            picker.Choose();
            QCOMPARE(picker.result(), int(QDialog::Accepted));
            QCOMPARE(picker.ChosenSilo(), f.Silo(1, 2));
            QCOMPARE(ReadSiloPickerChoice(f.ini).MB, 1);
            QCOMPARE(ReadSiloPickerChoice(f.ini).TUR, -1);
        }
    }

    // The counts keep to their limits; the sensors per suspension follow
    // the suspensions per unit (at most 72 sensors a unit).
    void ConfigurationLimits() {
        PlantSettings plant;  // 12 x 12 x 6
        TfmHardCfg dialog(plant, 0);
        auto* bins = Child<QSpinBox>(&dialog, "edBins");
        auto* units = Child<QSpinBox>(&dialog, "edUnits");
        auto* silos = Child<QSpinBox>(&dialog, "edSilos");
        auto* sensors = Child<QSpinBox>(&dialog, "edSensors");
        QCOMPARE(bins->value(), 1);  // a board not yet configured
        QCOMPARE(std::pair(bins->minimum(), bins->maximum()), std::pair(1, 32));
        QCOMPARE(std::pair(units->minimum(), units->maximum()), std::pair(1, 256));
        QCOMPARE(std::pair(silos->minimum(), silos->maximum()), std::pair(1, 72));

        const struct {
            int silos, sensorMax;
        } limits[] = {{6, 12}, {9, 8}, {10, 7}, {72, 1}, {1, 12}};
        for (const auto& c : limits) {
            silos->setValue(c.silos);
            QCOMPARE(sensors->maximum(), c.sensorMax);
        }
        sensors->setValue(12);
        silos->setValue(9);
        QCOMPARE(sensors->value(), 8);

        // A plant set up beyond the limit opens as it is: saving it unchanged
        // must not cut its sensors.
        PlantSettings big;
        big.SensorsPerSilos = 12;  // x 12 suspensions
        TfmHardCfg unchanged(big, 4);
        int buildings = 0;
        PlantSettings stored;
        unchanged.Store(stored, buildings);
        QCOMPARE(stored.SensorsPerSilos, 12);
        QCOMPARE(buildings, 4);
    }

    // The air sensor lists follow the counts on the first page; unticking
    // the box leaves no air sensor.
    void ConfigurationAirSensor() {
        PlantSettings plant;
        plant.Units = 4;
        plant.SilosPerUnit = 6;
        plant.SensorsPerSilos = 6;
        plant.AirUnit = 3;
        plant.AirSilos = 5;
        plant.AirSensor = 0;
        plant.Period = 1200;
        TfmHardCfg dialog(plant, 2);
        auto* air = Child<QCheckBox>(&dialog, "chAir");
        auto* unit = Child<QComboBox>(&dialog, "cbAirUnit");
        QVERIFY(air->isChecked());
        QCOMPARE(unit->currentText(), QStringLiteral("№ 4"));

        // Fewer units: the list shrinks when its page shows, the choice is gone.
        Child<QSpinBox>(&dialog, "edUnits")->setValue(3);
        Child<QSpinBox>(&dialog, "edBins")->setValue(5);
        dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
        QCOMPARE(unit->count(), 3);
        QCOMPARE(unit->currentIndex(), -1);
        unit->setCurrentIndex(2);
        dialog.show();
        guitest::SaveScreenshot(&dialog, "dialog-configuration-air");

        PlantSettings stored = plant;
        int buildings = 0;
        dialog.Store(stored, buildings);
        QCOMPARE(buildings, 5);
        QCOMPARE(stored.Units, 3);
        QCOMPARE(stored.SilosPerUnit, 6);
        QCOMPARE((std::array{stored.AirUnit, stored.AirSilos, stored.AirSensor}), (std::array{2, 5, 0}));
        QCOMPARE(stored.Period, 1200);

        air->setChecked(false);
        QVERIFY(!unit->isEnabled());
        dialog.Store(stored, buildings);
        QCOMPARE((std::array{stored.AirUnit, stored.AirSilos, stored.AirSensor}), (std::array{-1, -1, -1}));
        air->setChecked(true);
        QCOMPARE(unit->currentIndex(), -1);  // unticking cleared the choices
        dialog.findChild<QTabWidget*>()->setCurrentIndex(0);
        guitest::SaveScreenshot(&dialog, "dialog-configuration");
    }

    // The board freed while a building's dialog is open (the program closing
    // under it): the dialog goes with its frame and nothing is written.
    void BoardFreedUnderAnOpenDialog() {
        BoardFixture f(1, 2, 6);
        f.MakeBins({{1, 2, 10, 0}});
        f.Show();
        bool ran = false;
        OnModal<TfmSiloBinParam>(
            [&f](TfmSiloBinParam* d) {
                Child<QSpinBox>(d, "edRows")->setValue(3);
                f.view.Free();
            },
            &ran);
        f.Frame(0)->findChild<QAction*>("acParam")->trigger();
        QVERIFY(ran);
        QCOMPARE(f.view.BuildingCount(), 0);
        QCOMPARE(f.board.BinAt(0)->RowCount(), 1);
        QVERIFY(!f.ini.HasSection("TfmSiloBinParam"));
    }

    // A dialog reopens where the operator left it; a place no screen shows
    // any more is ignored.
    void DialogsReopenWhereTheyWereLeft() {
        BoardFixture f(1, 2, 6);
        f.MakeBins({{1, 2, 10, 0}});
        f.Show();
        QPoint placed;
        OnModal<TfmSiloBinParam>([&placed](TfmSiloBinParam* d) {
            d->move(d->pos() + QPoint(37, 23));
            placed = d->pos();
            Click(d, "btCancel");
        });
        f.Frame(0)->findChild<QAction*>("acParam")->trigger();
        QCOMPARE(f.ini.ReadInteger("TfmSiloBinParam", "Left", -1), placed.x());
        QCOMPARE(f.ini.ReadInteger("TfmSiloBinParam", "Top", -1), placed.y());

        QPoint reopened;
        OnModal<TfmSiloBinParam>([&reopened](TfmSiloBinParam* d) {
            reopened = d->pos();
            Click(d, "btCancel");
        });
        f.Frame(0)->findChild<QAction*>("acParam")->trigger();
        QCOMPARE(reopened, placed);

        f.ini.WriteInteger("TfmSiloBinParam", "Left", 20000);
        OnModal<TfmSiloBinParam>([&reopened](TfmSiloBinParam* d) {
            reopened = d->pos();
            Click(d, "btCancel");
        });
        f.Frame(0)->findChild<QAction*>("acParam")->trigger();
        QVERIFY(reopened.x() < 20000);
    }
};

QTEST_MAIN(BoardDialogsTest)
#include "boarddialogs_test.moc"
