// The dialogs of how temperatures are judged and shown, driven through the
// main window: set-points and colours, the display precision, the sensor
// corrections, the graph settings; who may open them, the detail view's
// menu that leads to them, the views they refresh and the places they keep.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include "app/application.h"
#include "app/threadbridge.h"
#include "boardfixture.h"
#include "guitest.h"
#include "mainrig.h"
#include "plant/calibration.h"
#include "views/colourbutton.h"
#include "views/detailview.h"
#include "views/detaltit.h"
#include "views/framesilobin.h"
#include "views/graphparam.h"
#include "views/graphview.h"
#include "views/precision.h"
#include "views/qtcolor.h"
#include "views/reportdialogs.h"
#include "views/setmaxt.h"
#include "views/siloboardview.h"

#include <QLineSeries>
#include <QValueAxis>

using namespace silotherm;
using guitest::MainRig;
using guitest::OnModal;
using guitest::RigPlant;

namespace {

// Looks the child up by object name. qFatal ends the whole test process when the name is missing,
// instead of letting a null pointer be used later.
template <class W>
W* Child(QWidget* parent, const QString& name) {
    W* w = parent->findChild<W*>(name);
    if (!w) qFatal("no %s", qPrintable(name));
    return w;
}

void Click(QWidget* dialog, const char* button) { Child<QPushButton>(dialog, QString::fromLatin1(button))->click(); }

// Several rounds of event processing, so that events posted while handling earlier ones (repaints,
// queued signals) also run before the next check.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The rig started, the silo of unit 0 and silo 0 focused on the board (the
// detail view shows it) and every sensor of the plant at `value`.
void StartFocused(MainRig& rig, double value = 15.0) {
    QVERIFY(rig.Start());
    // Every sensor of the plant gets one fresh reading at the window's own series settings, so the
    // board and the detail view judge the same value everywhere.
    for (const auto& unit : rig.window->Plant()->Units())
        for (const auto& silo : unit->Silos())
            for (const auto& sensor : silo->Sensors()) {
                sensor->ClearReadings();
                sensor->AddArchiveReading(value, Now(), true, rig.window->Settings().Series);
            }
    // Focusing cell (0, 0) makes the detail view show that silo. Refresh and Settle then get the
    // board repainted before any pixel is read.
    rig.window->BoardView()->Frame(0)->SetCurrentCell(0, 0);
    rig.window->BoardView()->Refresh();
    Settle();
}

TSilos* SiloOf(MainRig& rig, int unit, int silo) { return rig.window->Plant()->UnitAt(unit)->SilosAt(silo); }

// Whether the window last put `colour` on the screen inside the board's
// cell, as a band would show it (a few pixels of the name's smoothed
// outline do not count); a missing repaint leaves it as it was.
bool Shows(MainRig& rig, int row, int col, uint32_t colour) {
    // The cell rectangle is mapped from the frame into window coordinates. The window is then
    // grabbed from the screen, so the check reflects what was last painted, not the current model.
    TfrSiLoBin* frame = rig.window->BoardView()->Frame(0);
    const QRect cell = frame->CellRect(row, col);
    const QRect inWindow(frame->mapTo(rig.window.get(), cell.topLeft()), cell.size());
    const QImage shown = rig.window->screen()->grabWindow(rig.window->winId()).toImage();
    const QRgb wanted = ToQColor(colour).rgb();
    int n = 0;
    for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
        for (int x = inWindow.left(); x <= inWindow.right(); ++x)
            if (shown.pixel(x, y) == wanted) ++n;
    // At least 20 exact pixel matches are needed; fewer could come from the smoothed outline of
    // the silo's name.
    return n >= 20;
}

// Text of the value column (kValue) in the given model row; rows run from the highest sensor down.
QString DetailValue(MainRig& rig, int row) {
    const TDetailModel* m = rig.window->DetailView()->Model();
    return m->data(m->index(row, TDetailModel::kValue)).toString();
}

}  // namespace

// Each test builds its own MainRig, so settings changed by one test do not carry over to the next.
class DisplayDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The pictures as the operator sees them: decimal commas, Qt's own
    // texts in Russian.
    void initTestCase() { UseProgramLocale(); }

    // The button shows the picker on its colour; the choice replaces it,
    // a cancelled picker leaves it.
    void ColourButtonTakesThePickersChoice() {
        // Colours are held as 0xBBGGRR: picking QColor(0x12, 0x34, 0x56) stores 0x563412, and
        // 0x00FF00 is offered as pure green.
        for (const bool choose : {true, false}) {
            TColourButton button(0x00FF00);
            QColor offered;
            OnModal<QColorDialog>([&](QColorDialog* d) {
                offered = d->currentColor();
                d->setCurrentColor(QColor(0x12, 0x34, 0x56));
                if (choose) guitest::SaveScreenshot(d, "dialog-colour-picker");
                choose ? d->accept() : d->reject();
            });
            button.click();
            QCOMPARE(offered, QColor(0, 0xFF, 0));
            QCOMPARE(button.Colour(), choose ? 0x563412u : 0x00FF00u);
        }
    }

    // "Сохранить" writes all fifteen values; the board and the detail view
    // show the new colours at once, and after "Отмена" they are repainted
    // just the same with nothing changed.
    void SetPointsWriteFifteenValuesAndRefresh() {
        for (const bool save : {true, false}) {
            MainRig rig;
            StartFocused(rig, 15.0);
            const SeriesSettings before = rig.window->Settings().Series;
            // Blue in the same 0xBBGGRR layout used by the palette below.
            constexpr uint32_t kBlue = 0xFF0000;
            // Red, yellow, orange, magenta, grey, dark red, purple.
            constexpr uint32_t kPalette[7] = {0x0000FF, 0x00FFFF, 0x0080FF, 0xFF00FF, 0x808080, 0x000080, 0x800080};
            // Before any change, 15 degrees is shown on the normal fill.
            QVERIFY(Shows(rig, 0, 0, statecolour::kNormal));

            // Behind the board's back: only a refresh shows it.
            rig.window->Settings().Series.ColorCheckT1 = kBlue;
            rig.window->Settings().Series.CheckT1 = 10;

            // Counts dataChanged on the detail model, to show that the detail view was refreshed
            // by the dialog in both cases.
            QSignalSpy detail(rig.window->DetailView()->Model(), &QAbstractItemModel::dataChanged);
            bool ran = false;
            OnModal<TfmSetMaxT>([&](TfmSetMaxT* d) {
                // The dialog opens on the settings in force, including the set-point of 10 and the
                // blue written behind the board's back.
                QCOMPARE(Child<QSpinBox>(d, "edMaxT")->value(), 30);
                QCOMPARE(Child<QSpinBox>(d, "edCheckT1")->value(), 10);
                QCOMPARE(Child<QSpinBox>(d, "edCheckT2")->toolTip(), QStringLiteral("0 - уставка не используется"));
                QCOMPARE(Child<QLineEdit>(d, "edBreak")->text(), QStringLiteral("X"));
                QCOMPARE(Child<QLineEdit>(d, "edKz")->text(), QStringLiteral("КЗ"));
                QVERIFY(!Child<QCheckBox>(d, "chUseCheckSpeed")->isChecked());
                QCOMPARE(Child<TColourButton>(d, "btColorCheckT1")->Colour(), kBlue);

                Child<QSpinBox>(d, "edMaxT")->setValue(35);
                Child<QSpinBox>(d, "edCheckT1")->setValue(12);
                Child<QSpinBox>(d, "edCheckT2")->setValue(14);
                Child<QSpinBox>(d, "edCheckT3")->setValue(16);
                Child<QLineEdit>(d, "edBreak")->setText(QStringLiteral("Обр"));
                Child<QLineEdit>(d, "edKz")->setText(QStringLiteral("К.З."));
                Child<QCheckBox>(d, "chUseCheckSpeed")->setChecked(true);
                auto* speed = Child<QDoubleSpinBox>(d, "edCheckSpeed");
                // The speed field is limited to 0.5..5.0 and steps by 0.1: 9 becomes 5.0, 0.1
                // becomes 0.5, and 1.0 plus three steps gives 1.3.
                speed->setValue(9);
                QCOMPARE(speed->value(), 5.0);
                speed->setValue(0.1);
                QCOMPARE(speed->value(), 0.5);
                speed->setValue(1.0);
                speed->stepBy(3);
                QCOMPARE(speed->value(), 1.3);
                const char* colours[] = {"btColorMaxT", "btColorCheckT1", "btColorCheckT2", "btColorCheckT3",
                                         "btColorX",    "btColorKz",      "btColorSpeed"};
                // The seven buttons get the palette in the same order as the fields compared after
                // saving.
                for (int i = 0; i < 7; ++i) Child<TColourButton>(d, colours[i])->SetColour(kPalette[i]);
                if (save) guitest::SaveScreenshot(d, "dialog-setpoints");
                Click(d, save ? "btSave" : "btCancel");
                ran = true;
            });
            // Execute returns only after the modal dialog has closed, because OnModal's callback
            // has already pressed a button by then.
            QVERIFY(rig.window->Execute("acMaxT"));
            QVERIFY(ran);
            Settle();

            const SeriesSettings& s = rig.window->Settings().Series;
            if (save) {
                QCOMPARE(s.MaxT, 35);
                QCOMPARE(s.CheckT1, 12);
                QCOMPARE(s.CheckT2, 14);
                QCOMPARE(s.CheckT3, 16);
                QCOMPARE(s.BreakText, std::string("Обр"));
                QCOMPARE(s.KzText, std::string("К.З."));
                QVERIFY(s.UseCheckSpeed);
                QCOMPARE(s.CheckSpeed, 1.3);
                const uint32_t got[] = {s.ColorMaxT, s.ColorCheckT1, s.ColorCheckT2, s.ColorCheckT3,
                                        s.ColorX,    s.ColorKz,      s.ColorSpeed};
                for (int i = 0; i < 7; ++i) QCOMPARE(got[i], kPalette[i]);
                // 15 degrees is above set-point 2 now, below set-point 3.
                QVERIFY(Shows(rig, 0, 0, kPalette[2]));
            } else {
                QCOMPARE(s.MaxT, before.MaxT);
                QCOMPARE(s.CheckT2, before.CheckT2);
                QCOMPARE(s.BreakText, before.BreakText);
                QCOMPARE(s.ColorMaxT, before.ColorMaxT);
                QCOMPARE(s.UseCheckSpeed, before.UseCheckSpeed);
                QCOMPARE(s.CheckSpeed, before.CheckSpeed);
                // The settings stay as written before the dialog opened: CheckT1 = 10 in blue. 15
                // is above 10, so the cell turns blue, which only a repaint after Cancel can show.
                QVERIFY(Shows(rig, 0, 0, kBlue));
            }
            QVERIFY(!Shows(rig, 0, 0, statecolour::kNormal));
            QVERIFY(detail.count() > 0);
        }
    }

    // "Цвета печати" opens on the print colours in force; "Сохранить" takes
    // all seven, "Отмена" leaves every one as it was.
    void PrintColoursSaveOrDiscard() {
        for (const bool save : {true, false}) {
            MainRig rig;
            QVERIFY(rig.Start());
            // Set before opening, so that Buttons()[2] (the CheckT2 colour) must show 0x00FF00.
            // The button order matches MaxT, CheckT1, CheckT2, CheckT3, X, Kz, Speed.
            rig.window->Settings().Print.CheckT2 = 0x00FF00;
            const PrintColours before = rig.window->Settings().Print;
            constexpr uint32_t kPalette[7] = {0x0000FF, 0x00FFFF, 0x0080FF, 0xFF00FF, 0x808080, 0x000080, 0x800080};
            bool ran = false;
            OnModal<TfmPrintColor>([&](TfmPrintColor* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Цвета печати"));
                QCOMPARE(d->Buttons()[2]->Colour(), 0x00FF00u);
                for (int i = 0; i < 7; ++i) d->Buttons()[i]->SetColour(kPalette[i]);
                if (save) guitest::SaveScreenshot(d, "dialog-print-colours");
                Click(d, save ? "btSave" : "btCancel");
                ran = true;
            });
            QVERIFY(rig.window->Execute("acReportColor"));
            QVERIFY(ran);
            const PrintColours& c = rig.window->Settings().Print;
            const uint32_t got[7] = {c.MaxT, c.CheckT1, c.CheckT2, c.CheckT3, c.X, c.Kz, c.Speed};
            const uint32_t old[7] = {before.MaxT, before.CheckT1, before.CheckT2, before.CheckT3,
                                     before.X,    before.Kz,      before.Speed};
            for (int i = 0; i < 7; ++i) QCOMPARE(got[i], save ? kPalette[i] : old[i]);
        }
    }

    // The dialog opens on the precision in force and stores 5 for the
    // half-degree display; the detail view shows the new texts at once.
    void PrecisionRoundTrip() {
        // Five readings shown under each stored precision. In each case the opened state is
        // checked, one control is changed, and the result is confirmed or cancelled. The stored
        // value and the texts the detail view then shows are compared with the table.
        const double values[] = {12.345, 12.40, 12.70, 12.30, 12.65};
        const struct {
            int stored;
            bool openedHalf;
            int openedDecimals;
            std::function<void(TfmPrecision*)> edit;
            bool ok;
            int result;
            QStringList shown;  // sensors 1..5
        } cases[] = {
            {5, true, 1, [](TfmPrecision* d) { Child<QCheckBox>(d, "chHalf")->setChecked(false); }, true, 1,
             {" 12,3", " 12,4", " 12,7", " 12,3", " 12,7"}},
            {1, false, 1, [](TfmPrecision* d) { Child<QCheckBox>(d, "chHalf")->setChecked(true); }, true, 5,
             {" 12,0", " 12,5", " 13,0", " 12,0", " 12,5"}},
            {2, false, 2, [](TfmPrecision* d) { Child<QSpinBox>(d, "edDecimals")->setValue(0); }, true, 0,
             {"   12", "   12", "   13", "   12", "   13"}},
            {7, true, 1, [](TfmPrecision* d) { Child<QSpinBox>(d, "edDecimals")->setValue(3); }, true, 5,
             {" 12,0", " 12,5", " 13,0", " 12,0", " 12,5"}},
            {3, false, 3, [](TfmPrecision* d) { Child<QCheckBox>(d, "chHalf")->setChecked(true); }, false, 3,
             {"12,345", "12,400", "12,700", "12,300", "12,650"}},
        };
        for (const auto& c : cases) {
            // Five sensors per silo, so the detail rows run 0..4 and row 4 - i holds sensor i.
            MainRig rig(RigPlant{1, 2, 5});
            // Written before Start so that the window loads the precision at start-up.
            rig.Ini().WriteInteger("Общие", "Температура число знаков", c.stored);
            StartFocused(rig);
            TSilos* silo = SiloOf(rig, 0, 0);
            for (int i = 0; i < 5; ++i) {
                silo->SensorAt(i)->ClearReadings();
                silo->SensorAt(i)->AddArchiveReading(values[i], Now(), true, rig.window->Settings().Series);
            }
            QSignalSpy detail(rig.window->DetailView()->Model(), &QAbstractItemModel::dataChanged);
            bool ran = false;
            OnModal<TfmPrecision>([&](TfmPrecision* d) {
                QCOMPARE(Child<QCheckBox>(d, "chHalf")->isChecked(), c.openedHalf);
                QCOMPARE(Child<QSpinBox>(d, "edDecimals")->value(), c.openedDecimals);
                QCOMPARE(Child<QSpinBox>(d, "edDecimals")->isEnabled(), !c.openedHalf);
                c.edit(d);
                // The decimals field is enabled exactly when the half-degree box is unticked, also
                // after the edit.
                QCOMPARE(Child<QSpinBox>(d, "edDecimals")->isEnabled(), !Child<QCheckBox>(d, "chHalf")->isChecked());
                if (c.stored == 1) guitest::SaveScreenshot(d, "dialog-precision");
                Click(d, c.ok ? "btOK" : "btCancel");
                ran = true;
            });
            QVERIFY(rig.window->Execute("asPrecision"));
            QVERIFY(ran);
            QCOMPARE(rig.window->Settings().Series.TempDigits, c.result);
            QStringList shown;
            for (int i = 0; i < 5; ++i) shown << DetailValue(rig, 4 - i);
            QCOMPARE(shown, c.shown);
            QVERIFY(detail.count() > 0);
        }
    }

    // One row per sensor of the detail view, highest first. With more than
    // 6 rows a chosen zero resistance brings its usual correction; with 6 the
    // typed one stays. "Сохранить" sets every row's sensor (a sensor not set
    // up becomes 53 ohms and leaves silver), and copies them to the silos
    // marked on the board when asked; "Отмена" changes nothing.
    void CalibrationRows() {
        // With eight sensors, choosing 50 or 53 ohms replaces a typed correction with kTk50 or
        // kTk53. With six, the typed 2.5 survives both switches. The third case cancels after the
        // same edits.
        const struct {
            int sensors;
            bool save;
            bool toSelected;
            double tk3AfterFifty;  // sensor 3 switched from 53 to 50 ohms
            double tk3AfterBack;   // and back to 53
        } cases[] = {
            {8, true, true, kTk50, kTk53},
            {6, true, false, 2.5, 2.5},
            {8, false, true, kTk50, kTk53},
        };
        for (const auto& c : cases) {
            MainRig rig(RigPlant{1, 3, c.sensors});
            QVERIFY(rig.Start());
            TSilos* silo = SiloOf(rig, 0, 0);
            TSilos* selected = SiloOf(rig, 0, 1);
            TSilos* other = SiloOf(rig, 0, 2);
            // A sensor not set up is listed as 53 ohms and, once saved, becomes 53 ohms with
            // kMult53.
            silo->SensorAt(0)->Off = 0;  // not set up
            silo->SensorAt(1)->Tk = 1.25;
            // Sensor index 4 is the row named chExclude5: control names count from 1.
            silo->SensorAt(4)->InUse = false;
            silo->SensorAt(5)->Off = 50;
            // The other silos wear a calibration of their own.
            for (TSilos* s : {selected, other})
                for (const auto& t : s->Sensors()) ApplyCalibration(*t, {7.0, ZeroResistance::Ohm50, false});
            // Only the marked silo is a copy target; "other" must keep its own calibration.
            selected->Selected = true;
            rig.window->BoardView()->Frame(0)->SetCurrentCell(0, 0);
            rig.window->BoardView()->Refresh();
            Settle();
            // Before the dialog, the sensor without R0 makes the cell show silver.
            QVERIFY(Shows(rig, 0, 0, statecolour::kNotSetUp));

            bool ran = false;
            OnModal<TfmDetalTIT>([&](TfmDetalTIT* d) {
                QCOMPARE(d->RowCount(), c.sensors);
                // Rows from the highest sensor down, as the detail view has them.
                const auto labels = d->findChildren<QLabel*>();
                QStringList sensorLabels;
                for (QLabel* l : labels)
                    if (l->text().startsWith(QStringLiteral("Датчик №"))) sensorLabels << l->text();
                QCOMPARE(sensorLabels.first(), QStringLiteral("Датчик №%1").arg(c.sensors));
                QCOMPARE(sensorLabels.last(), QStringLiteral("Датчик №1"));
                QCOMPARE(Child<QComboBox>(d, "cbR01")->currentText(), QStringLiteral("53 Ом"));
                QCOMPARE(Child<QComboBox>(d, "cbR02")->currentText(), QStringLiteral("53 Ом"));
                QCOMPARE(Child<QComboBox>(d, "cbR06")->currentText(), QStringLiteral("50 Ом"));
                QCOMPARE(Child<QDoubleSpinBox>(d, "edTk2")->value(), 1.25);
                QVERIFY(Child<QCheckBox>(d, "chExclude5")->isChecked());
                QVERIFY(!Child<QCheckBox>(d, "chExclude4")->isChecked());

                auto* tk3 = Child<QDoubleSpinBox>(d, "edTk3");
                tk3->setValue(2.5);
                // Index 0 is 50 Ом and index 1 is 53 Ом. The final switch leaves sensor 3 at 50
                // ohms.
                Child<QComboBox>(d, "cbR03")->setCurrentIndex(0);  // 50 Ом
                QCOMPARE(tk3->value(), c.tk3AfterFifty);
                Child<QComboBox>(d, "cbR03")->setCurrentIndex(1);
                QCOMPARE(tk3->value(), c.tk3AfterBack);
                Child<QComboBox>(d, "cbR03")->setCurrentIndex(0);
                Child<QDoubleSpinBox>(d, "edTk4")->setValue(-3.5);
                Child<QCheckBox>(d, "chExclude4")->setChecked(true);
                Child<QCheckBox>(d, "chExclude5")->setChecked(false);
                Child<QCheckBox>(d, "chAll")->setChecked(c.toSelected);
                if (c.sensors == 8 && c.save) guitest::SaveScreenshot(d, "dialog-calibration");
                Click(d, c.save ? "btSave" : "btCancel");
                ran = true;
            });
            QVERIFY(rig.window->Execute("acTITParam"));
            QVERIFY(ran);
            Settle();

            if (!c.save) {
                QCOMPARE(silo->SensorAt(0)->Off, 0.0);
                QCOMPARE(silo->SensorAt(2)->Off, ft3sim::kSensorR0);
                QCOMPARE(silo->SensorAt(2)->Tk, 0.0);
                QVERIFY(!silo->SensorAt(4)->InUse);
                QCOMPARE(selected->SensorAt(2)->Tk, 7.0);
                continue;
            }
            const struct {
                int sensor;
                double off, mult, tk;
                bool inUse;
            } expected[] = {
                {0, 53, kMult53, 0, true},  // not set up before
                {1, 53, kMult53, 1.25, true},
                {2, 50, kMult50, c.tk3AfterBack == 2.5 ? 2.5 : kTk50, true},
                {3, 53, kMult53, -3.5, false},
                {4, 53, kMult53, 0, true},
                {5, 50, kMult50, 0, true},
            };
            for (const auto& e : expected) {
                const TTIT& t = *silo->SensorAt(e.sensor);
                QCOMPARE(t.Off, e.off);
                QCOMPARE(t.Mult, e.mult);
                QCOMPARE(t.Tk, e.tk);
                QCOMPARE(t.InUse, e.inUse);
                for (const TTIT* copy : {selected->SensorAt(e.sensor), other->SensorAt(e.sensor)}) {
                    // A sensor counts as copied only when the box was ticked and it belongs to the
                    // marked silo. Every other sensor keeps 50 ohms, kMult50, Tk 7 and stays in
                    // use.
                    const bool copied = c.toSelected && copy->Owner == selected;
                    QCOMPARE(copy->Off, copied ? e.off : 50.0);
                    QCOMPARE(copy->Mult, copied ? e.mult : kMult50);
                    QCOMPARE(copy->Tk, copied ? e.tk : 7.0);
                    QCOMPARE(copy->InUse, copied ? e.inUse : true);
                }
            }
            // Sensor 1 no longer shows silver; sensor 4 is excluded.
            QVERIFY(!Shows(rig, 0, 0, statecolour::kNotSetUp));
            QVERIFY(Shows(rig, 0, 0, statecolour::kNotInUse));
            // Row sensors - 1 - 3 = sensors - 4 holds sensor index 3, now out of use, so its value
            // text is empty. With eight sensors that is row 4.
            QCOMPARE(DetailValue(rig, c.sensors - 4), QString());
        }
    }

    // The axis box: ticked exactly when both limits are 0, which it sets;
    // unticked it gives -1..1; a minimum above the maximum comes down to it
    // when the dialog opens. "Сохранить" stores the axis and the lines of the
    // tabs and the graph takes them.
    void GraphSettingsNormaliseAndApply() {
        // Limits as read at start-up. 0/0 opens with the box ticked. -5/0 opens unticked. 5/3 has
        // a minimum above the maximum, so the minimum is shown as 3.
        const struct {
            double min, max;
            bool automatic;
            double shownMin;
        } openings[] = {
            {0, 0, true, 0},
            {-5, 0, false, -5},
            {5, 3, false, 3},
        };
        for (const auto& o : openings) {
            MainRig rig(RigPlant{1, 2, 3});
            rig.Ini().WriteFloat("Конфигурация", "Мин шкалы Т", o.min);
            rig.Ini().WriteFloat("Конфигурация", "Макс шкалы Т", o.max);
            QVERIFY(rig.Start());
            bool ran = false;
            OnModal<TfmGraphParam>([&](TfmGraphParam* d) {
                auto* box = Child<QCheckBox>(d, "chAuto");
                auto* min = Child<QDoubleSpinBox>(d, "edMin");
                auto* max = Child<QDoubleSpinBox>(d, "edMax");
                QCOMPARE(box->isChecked(), o.automatic);
                QCOMPARE(min->value(), o.shownMin);
                QCOMPARE(max->value(), o.max);
                QCOMPARE(min->isEnabled(), !o.automatic);
                // Ticking sets both limits to 0; unticking sets -1 and 1. The limit fields are
                // enabled only while the box is unticked.
                box->click();
                QCOMPARE(box->isChecked(), !o.automatic);
                QCOMPARE(min->value(), o.automatic ? -1.0 : 0.0);
                QCOMPARE(max->value(), o.automatic ? 1.0 : 0.0);
                QCOMPARE(min->isEnabled(), o.automatic);
                QCOMPARE(max->isEnabled(), o.automatic);

                auto* tabs = Child<QTabWidget>(d, "tcLines");
                QCOMPARE(tabs->count(), 3);
                QCOMPARE(tabs->tabText(2), QStringLiteral("Датчик №3"));
                tabs->setCurrentIndex(1);
                Child<QSpinBox>(d, "edWidth2")->setValue(25);
                // A width of 25 is clamped to kMaxLineWidth.
                QCOMPARE(Child<QSpinBox>(d, "edWidth2")->value(), kMaxLineWidth);
                Child<QSpinBox>(d, "edWidth2")->setValue(3);
                Child<TColourButton>(d, "btColor2")->SetColour(0x123456);
                // The point shapes can be chosen only while "points" is ticked for that line.
                QVERIFY(!Child<QGroupBox>(d, "rgShape2")->isEnabled());
                Child<QCheckBox>(d, "chPoints2")->setChecked(true);
                QVERIFY(Child<QGroupBox>(d, "rgShape2")->isEnabled());
                const auto shapes = Child<QGroupBox>(d, "rgShape2")->findChildren<QRadioButton*>();
                QCOMPARE(shapes.size(), kPointStyles);
                shapes[3]->click();
                QCOMPARE(shapes[3]->text(), QStringLiteral("перевёрнутый треугольник"));
                // Another tab, and back: each keeps its own values.
                tabs->setCurrentIndex(0);
                QCOMPARE(Child<QSpinBox>(d, "edWidth1")->value(), 1);
                tabs->setCurrentIndex(1);
                QCOMPARE(Child<QSpinBox>(d, "edWidth2")->value(), 3);
                if (o.automatic) guitest::SaveScreenshot(d, "dialog-graph-settings");
                Click(d, "btSave");
                ran = true;
            });
            QVERIFY(rig.window->Execute("acGraphParam"));
            QVERIFY(ran);

            const AppSettings& s = rig.window->Settings();
            QCOMPARE(s.GraphMinT, o.automatic ? -1.0 : 0.0);
            QCOMPARE(s.GraphMaxT, o.automatic ? 1.0 : 0.0);
            const GraphLineStyle& line = s.LineStyles[1];
            QCOMPARE(line.Width, 3);
            QCOMPARE(line.Colour, 0x123456u);
            QVERIFY(line.ShowPoints);
            QCOMPARE(line.PointStyle, 3);
            QCOMPARE(s.LineStyles[0].Width, 1);
            TGraphPlot& plot = rig.window->GraphView()->Plot();
            QCOMPARE(plot.Line(1)->pen().width(), 3);
            QCOMPARE(plot.Line(1)->color(), ToQColor(0x123456));
            // When the box started ticked, the click unticked it, so the graph's temperature axis
            // takes the stored -1..1.
            if (o.automatic) {
                QCOMPARE(plot.TemperatureAxis()->min(), -1.0);
                QCOMPARE(plot.TemperatureAxis()->max(), 1.0);
            }
        }
    }

    // Set-points and corrections are the administrator's and wait for a
    // running poll; the corrections also need a silo in the detail view.
    // Precision and graphs are anyone's. The detail view's menu follows the
    // same rules and opens the same dialogs.
    void WhoMayOpenThem() {
        MainRig rig;
        // The simulator is started before the window so that a real poll can run later in the
        // test.
        rig.StartSim();
        QVERIFY(rig.Start());
        TDetailView* detail = rig.window->DetailView();
        // IdleUpdate recomputes the actions' enabled states before each one is read.
        const auto enabled = [&](const char* name) {
            rig.window->IdleUpdate();
            return rig.window->Action(QString::fromLatin1(name))->isEnabled();
        };
        QVERIFY(enabled("acMaxT"));
        QVERIFY(enabled("asPrecision"));
        QVERIFY(enabled("acGraphParam"));
        // With no silo shown, the sensor correction dialog cannot open, neither from the main menu
        // nor from the detail view's menu.
        detail->ShowSilo(nullptr, nullptr);  // as an empty cell leaves it
        QVERIFY(!enabled("acTITParam"));
        QVERIFY(!detail->SensorParamsAction()->isEnabled());

        rig.window->BoardView()->Frame(0)->SetCurrentCell(0, 1);
        Settle();
        QVERIFY(enabled("acTITParam"));
        QVERIFY(detail->SensorParamsAction()->isEnabled());
        QCOMPARE(detail->Table()->contextMenuPolicy(), Qt::ActionsContextMenu);
        const struct {
            QAction* item;
            const char* dialog;
        } items[] = {
            {detail->SensorParamsAction(), "silotherm::TfmDetalTIT"},
            {detail->ThresholdsAction(), "silotherm::TfmSetMaxT"},
            {detail->DisplayAction(), "silotherm::TfmPrecision"},
        };
        for (const auto& i : items) {
            QString opened;
            // Casting to QDialog catches any dialog, so the class name records which dialog each
            // menu entry opened before it is rejected.
            OnModal<QDialog>([&opened](QDialog* d) {
                opened = QString::fromLatin1(d->metaObject()->className());
                d->reject();
            });
            i.item->trigger();
            QCOMPARE(opened, QString::fromLatin1(i.dialog));
        }

        // While a poll runs.
        QVERIFY(rig.window->Execute("acFullExchg"));
        QVERIFY(rig.window->PollRunning());
        // UpdateAction reports false for both administrator dialogs while the poll runs.
        QVERIFY(!rig.window->UpdateAction(rig.window->Action("acMaxT")));
        QVERIFY(!rig.window->UpdateAction(rig.window->Action("acTITParam")));
        QSignalSpy finished(rig.window.get(), &TfmMain::pollFinished);
        // Waits for the poll to end so that the following checks see an idle window.
        QVERIFY(finished.wait(30000));

        // Not an administrator.
        rig.window->Users().At(static_cast<size_t>(rig.window->Users().CurrentIndex())).SetAdministrator(false);
        QVERIFY(!enabled("acMaxT"));
        QVERIFY(!enabled("acTITParam"));
        QVERIFY(!detail->ThresholdsAction()->isEnabled());
        QVERIFY(!detail->SensorParamsAction()->isEnabled());
        QVERIFY(enabled("asPrecision"));
        QVERIFY(enabled("acGraphParam"));
        QVERIFY(detail->DisplayAction()->isEnabled());
        // Execute refuses a disabled action and returns false.
        QVERIFY(!rig.window->Execute("acMaxT"));
    }

    // The poll reads the set-points and the corrections: one the schedule
    // wants while either dialog is open waits until it has closed.
    void ScheduledPollWaitsForTheDialog() {
        for (const char* action : {"acMaxT", "acTITParam"}) {
            MainRig rig;
            rig.StartSim();
            StartFocused(rig);
            auto* bridge = rig.window->findChild<TThreadBridge*>();
            QVERIFY(bridge);
            QSignalSpy started(rig.window.get(), &TfmMain::pollStarted);
            QSignalSpy finished(rig.window.get(), &TfmMain::pollFinished);
            int startedWhileOpen = -1;
            OnModal<QDialog>([&](QDialog* d) {
                // The scheduled poll is posted while the dialog is open. After 200 ms no poll may
                // have started; after Save exactly one must start, so the poll is held back rather
                // than dropped.
                bridge->PostScheduledPoll();
                QTest::qWait(200);
                startedWhileOpen = started.count();
                Click(d, "btSave");
            });
            QVERIFY(rig.window->Execute(QString::fromLatin1(action)));
            QVERIFY2(startedWhileOpen == 0, action);
            // The poll may already have finished by now; the count check avoids waiting for a
            // signal that has already passed.
            QVERIFY2(finished.count() > 0 || finished.wait(30000), action);
            QCOMPARE(started.count(), 1);
        }
    }

    // Each dialog opens where the operator last left it; the place is in the
    // settings file.
    void DialogsReopenWhereTheyWereLeft() {
        MainRig rig;
        StartFocused(rig);
        // The null pointer only carries the dialog type D. The settings section is named after the
        // dialog class, and the position is stored even when the dialog is rejected.
        const auto moveThenReopen = [&](const char* action, const char* section, auto* tag) {
            using D = std::remove_pointer_t<decltype(tag)>;
            QPoint placed, reopened;
            OnModal<D>([&placed](D* d) {
                // Moves the dialog away from wherever it opened, so that reopening at the stored
                // spot can be told apart from its default place.
                d->move(d->pos() + QPoint(37, 23));
                placed = d->pos();
                d->reject();
            });
            QVERIFY(rig.window->Execute(QString::fromLatin1(action)));
            QCOMPARE(rig.window->Ini().ReadInteger(section, "Left", -1), placed.x());
            QCOMPARE(rig.window->Ini().ReadInteger(section, "Top", -1), placed.y());
            OnModal<D>([&reopened](D* d) {
                reopened = d->pos();
                d->reject();
            });
            QVERIFY(rig.window->Execute(QString::fromLatin1(action)));
            QCOMPARE(reopened, placed);
        };
        moveThenReopen("acMaxT", "TfmSetMaxT", static_cast<TfmSetMaxT*>(nullptr));
        moveThenReopen("asPrecision", "TfmPrecision", static_cast<TfmPrecision*>(nullptr));
        moveThenReopen("acTITParam", "TfmDetalTIT", static_cast<TfmDetalTIT*>(nullptr));
        moveThenReopen("acGraphParam", "TfmGraphParam", static_cast<TfmGraphParam*>(nullptr));
    }
};

QTEST_MAIN(DisplayDialogsTest)
#include "displaydialogs_test.moc"
