// "Используемое оборудование" and "Управление местным блоком" against the
// controller simulator: the settings the equipment dialog hands back, every
// parameter, the clock, the address and the archive of the data-collection
// controller as the simulator holds them afterwards, the captions that follow
// the focused field, the coefficient, and the local unit's 15 attempts.
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest>

#include "app/equipmentdialog.h"
#include "app/localunitdialog.h"
#include "app/messagelist.h"
#include "common/hexdump.h"
#include "common/msgline.h"
#include "guitest.h"
#include "mainrig.h"
#include "protocol/ft3frame.h"
#include "protocol/rcontrol.h"

using namespace silotherm;
using namespace guitest;

namespace {

// The message lines the window handled, by colour.
struct Lines {
    // Each message line the window reports is recorded with its colour in arrival order, so tests
    // can compare whole sequences as well as counts.
    explicit Lines(TfmMain* window) {
        QObject::connect(window, &TfmMain::messageLineHandled, window,
                         [this](quint32 colour, const QString& text) { all.append({colour, text}); });
    }
    // Filters the recorded lines to one colour and keeps their order; an unused colour gives an
    // empty list.
    QStringList Of(quint32 colour) const {
        QStringList out;
        for (const auto& [c, t] : all)
            if (c == colour) out << t;
        return out;
    }
    QList<QPair<quint32, QString>> all;
};

// The simulator's answer line to `line`, e.g. "PARAMS 300=100 ...".
QString SimLine(MainRig& rig, const std::string& line) {
    // The simulator may answer with several lines; only the first is used, and an empty answer
    // gives a null QString.
    const std::vector<std::string> answer = rig.sim->Control(line);
    return answer.empty() ? QString() : QString::fromStdString(answer.front());
}

// Reads one "name=value" token from the simulator's space-separated status line; for example, a
// status holding "pip=42" gives "42" for field "pip". A missing field gives an empty string.
QString SimStatus(MainRig& rig, const QString& field) {
    for (const QString& part : SimLine(rig, "status").split(' '))
        if (part.startsWith(field + '=')) return part.mid(field.size() + 1);
    return {};
}

QString Dump(const ByteBuffer& bytes) { return QString::fromStdString(HexDump(bytes)); }

// findChild returns nullptr when no spin box of that object name exists, so a renamed field fails
// where the result is dereferenced.
QSpinBox* SpinOf(QWidget* d, const char* name) { return d->findChild<QSpinBox*>(QString::fromLatin1(name)); }

// Gives the field the keyboard focus, as a click into it would.
void FocusOn(QWidget* field) {
    field->setFocus(Qt::MouseFocusReason);
    // Focus changes go through the event loop, so the check retries until the field reports focus
    // rather than testing at once.
    QTRY_VERIFY(field->hasFocus());
}

// The rig's settings with the data-collection controller at the simulator's
// address 7 as the kind of polling.
void UseCollector(MainRig& rig) {
    // Each test that needs the collector calls this before rig.Start(), so these values are
    // already in the settings when the window starts.
    rig.Ini().WriteInteger("Конфигурация", "Контроллер", 1);
    rig.Ini().WriteInteger("Конфигурация", "адрес контроллера ПИП", 7);
}

}  // namespace

class EquipmentTest : public QObject {
    Q_OBJECT
private slots:
    // Confirming hands every field and the open page back; the close box
    // keeps the settings; the second page shows only while it is the kind of
    // polling.
    void SettingsGoBackOnlyWhenConfirmed() {
        MainRig rig;
        UseCollector(rig);
        rig.StartSim();
        QVERIFY(rig.Start());
        // A reference, not a copy, so the checks after each dialog see whatever the dialog wrote
        // back.
        AppSettings& s = rig.window->Settings();
        const PollTiming before = s.Timing;
        {
            ModalScript script;
            script.Then<TfmControllers>([](TfmControllers* d) {
                auto* pages = d->findChild<QTabWidget*>("pcInDevice");
                // With "Контроллер" set to 1 by UseCollector, the dialog opens on its second page.
                QCOMPARE(pages->currentIndex(), 1);
                QVERIFY(pages->isTabVisible(1));
                SpinOf(d, "edCount")->setValue(5);
                SpinOf(d, "edAddr")->setValue(33);
                // Rejecting after edits checks that the close box throws away the changed count
                // and address.
                d->reject();
            });
            QVERIFY(rig.window->Execute("acControllers"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        // The address stays 7 from UseCollector and the kind of polling stays 1, so nothing from
        // the rejected dialog leaked through.
        QCOMPARE(s.Timing.PollsPerMeasurement, before.PollsPerMeasurement);
        QCOMPARE(int{s.Timing.ArchiveControllerAddress}, 7);
        QCOMPARE(s.Controller, 1);
        {
            ModalScript script;
            script.Then<TfmControllers>([](TfmControllers* d) {
                const struct {
                    const char* name;
                    int value;
                } fields[] = {{"edCount", 3},    {"edRetryCount", 2}, {"edPauseOn", 10},   {"edPauseOff", 20},
                              {"edPauseGetData", 30}, {"edTOSelect", 40}, {"edTOGetData", 50}, {"edAddr", 9},
                              {"edClrTO", 15},   {"edMaxGet", 2}};
                // Sets every timing field to a distinct value so a field written to the wrong
                // member shows up in the checks below.
                for (const auto& f : fields) SpinOf(d, f.name)->setValue(f.value);
                // Out of range: the fields keep to their bounds.
                SpinOf(d, "edCount")->setValue(0);
                // The minimum of edCount is 1, so setting 0 clamps to 1 instead of being stored.
                QCOMPARE(SpinOf(d, "edCount")->value(), 1);
                SpinOf(d, "edCount")->setValue(3);
                QCOMPARE(SpinOf(d, "edMaxGet")->maximum(), 5);
                QCOMPARE(SpinOf(d, "edAddr")->maximum(), 249);
                QCOMPARE(SpinOf(d, "edPauseOn")->maximum(), 65535);
                // The page left open when saving becomes the kind of polling: page 0 here gives
                // Controller 0 below.
                d->findChild<QTabWidget*>("pcInDevice")->setCurrentIndex(0);
                SaveScreenshot(d, "dialog-equipment-silos");
                Click(d, "btSave");
            });
            QVERIFY(rig.window->Execute("acControllers"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        const PollTiming& t = s.Timing;
        QCOMPARE(t.PollsPerMeasurement, 3);
        QCOMPARE(t.RetriesOnNoAnswer, 2);
        QCOMPARE(int{t.PauseModuleOn}, 10);
        QCOMPARE(int{t.PauseModuleOff}, 20);
        QCOMPARE(int{t.PauseBetweenRequests}, 30);
        QCOMPARE(int{t.TimeoutSelect}, 40);
        QCOMPARE(int{t.TimeoutGetData}, 50);
        QCOMPARE(int{t.ArchiveControllerAddress}, 9);
        QCOMPARE(int{t.ArchiveClearTimeout}, 15);
        QCOMPARE(int{t.SilosPerArchiveRequest}, 2);
        // Controller follows the page open at save, not any field value.
        QCOMPARE(s.Controller, 0);
        {
            ModalScript script;
            script.Then<TfmControllers>([](TfmControllers* d) {
                // With Controller now 0, the collector page is hidden when the dialog opens again.
                QVERIFY(!d->findChild<QTabWidget*>("pcInDevice")->isTabVisible(1));
                d->reject();
            });
            QVERIFY(rig.window->Execute("acControllers"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
    }

    // "Записать все параметры" changes what the controller holds, "Считать
    // все параметры" brings it back; one parameter follows the focused field.
    void EveryParameterReachesTheController() {
        MainRig rig;
        UseCollector(rig);
        rig.StartSim();
        QVERIFY(rig.Start());
        Lines lines(rig.window.get());
        TfmControllers d(rig.window->Settings(), rig.window->Port(), rig.window.get());
        d.show();
        d.activateWindow();
        // The dialog is shown modeless here so the test can click its buttons directly and query
        // the simulator between steps.
        QVERIFY(QTest::qWaitForWindowActive(&d));

        // Nothing focused yet: no parameter, both actions off.
        QCOMPARE(d.ReadButton()->text(), QStringLiteral("Cчитать параметр\n"));
        QVERIFY(!d.ReadButton()->isEnabled() && !d.WriteButton()->isEnabled());

        const struct {
            const char* name;
            int value;
        } values[] = {{"ed332_1", 3},   {"ed332_2", 42},  {"ed300", 123},  {"ed301", 1111}, {"ed302", 2222},
                      {"ed303", 333},   {"ed304_1", 3},   {"ed304_2", 7},  {"ed305_1", -5}, {"ed305_2", 7},
                      {"ed305_3", -99}, {"ed305_4", 99},  {"ed305_5", 0},  {"ed305_6", 12}};
        // ed332_1 holds 3 and ed332_2 holds 42, so the write puts 42 in slot 3 (counting from 0)
        // of the eight values of 332. The simulator reports 7 in the other slots.
        for (const auto& v : values) SpinOf(&d, v.name)->setValue(v.value);
        Click(&d, "btWriteAll");
        QCOMPARE(SimLine(rig, "params"),
                 QStringLiteral("PARAMS 300=123 301=1111 302=2222 303=333 304=3/7 305=-5,7,-99,99,0,12 "
                                "332=7,7,7,42,7,7,7,7"));

        for (const auto& v : values)
            if (QByteArray(v.name) != "ed332_1") SpinOf(&d, v.name)->setValue(1);
        Click(&d, "btReadAll");
        for (const auto& v : values) QCOMPARE(SpinOf(&d, v.name)->value(), v.value);
        // K comes from 304 read back as 3/7: 0.428571 rounded to four places is 0.4286.
        QCOMPARE(d.findChild<QDoubleSpinBox*>("edK")->value(), 0.4286);

        // The focused channel 4: its caption, a write and a read of 305/4.
        FocusOn(SpinOf(&d, "ed305_4"));
        // The focused field maps to parameter 305, channel 4, which gives the code 3054 and the
        // button captions below.
        QCOMPARE(d.CurrentParamCode(), 3054);
        QCOMPARE(d.ReadButton()->text(), QStringLiteral("Cчитать параметр\n\"Коэффициент коррекции\nканал №4\""));
        QCOMPARE(d.WriteButton()->text(), QStringLiteral("Записать параметр\n\"Коэффициент коррекции\nканал №4\""));
        QVERIFY(d.ReadButton()->isEnabled() && d.WriteButton()->isEnabled());
        SpinOf(&d, "ed305_4")->setValue(-42);
        // Only the focused parameter is sent: in the simulator's 305 list, the fourth value
        // changes to -42 and the rest stay as written before.
        d.WriteButton()->click();
        QVERIFY(SimLine(rig, "params").contains(QStringLiteral("305=-5,7,-99,-42,0,12")));
        SpinOf(&d, "ed305_4")->setValue(0);
        // The field was zeroed first, so getting -42 back proves the single read reached the
        // controller.
        d.ReadButton()->click();
        QCOMPARE(SpinOf(&d, "ed305_4")->value(), -42);
        // Requests sent are logged in blue and marked with "-> ".
        QVERIFY(lines.Of(msgcolour::kBlue).join('\n').contains(QStringLiteral("-> ")));

        // The port field's sub-index goes with the address of 332.
        FocusOn(SpinOf(&d, "ed332_2"));
        // ed332_1 now selects slot 6 (counting from 0). The single write of the focused ed332_2
        // changes only that slot to 200, and slot 3 keeps 42.
        SpinOf(&d, "ed332_1")->setValue(6);
        SpinOf(&d, "ed332_2")->setValue(200);
        d.WriteButton()->click();
        QVERIFY(SimLine(rig, "params").endsWith(QStringLiteral("332=7,7,7,42,7,7,200,7")));
        SaveScreenshot(&d, "dialog-equipment");

        // K: no parameter of its own.
        FocusOn(d.findChild<QDoubleSpinBox*>("edK"));
        // K is derived from 304 and has no code of its own, so -1 disables both single-parameter
        // actions.
        QCOMPARE(d.CurrentParamCode(), -1);
        QVERIFY(!d.ReadButton()->isEnabled() && !d.WriteButton()->isEnabled());

        // A refused read stops "Считать все параметры" with a red line.
        SpinOf(&d, "ed300")->setValue(1);
        // The simulator stops answering at address 7, so the first read of "Считать все параметры"
        // fails.
        rig.sim->Control("fault noreply * @7");
        Click(&d, "btReadAll");
        QTRY_VERIFY(!lines.Of(msgcolour::kRed).isEmpty());
        // ed300 was set to 1 just before, and it keeps 1 because the read was refused.
        QCOMPARE(SpinOf(&d, "ed300")->value(), 1);
        // The fault is cleared so later requests in the same simulator are answered again.
        rig.sim->Control("clear");
    }

    // K from a / b, and a / b from a typed K when the field is left.
    void CoefficientAndFraction() {
        MainRig rig;
        UseCollector(rig);
        QVERIFY(rig.Start());
        TfmControllers d(rig.window->Settings(), rig.window->Port(), rig.window.get());
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* k = d.findChild<QDoubleSpinBox*>("edK");
        QSpinBox* a = SpinOf(&d, "ed304_1");
        QSpinBox* b = SpinOf(&d, "ed304_2");
        const struct {
            const char* typed;
            int a, b;
        } cases[] = {{"0,5", 1, 2}, {"2,5", 5, 2}, {"0,1235", 10, 81}, {"4,4084", 313, 71}};
        for (const auto& c : cases) {
            FocusOn(k);
            // Selecting all first makes the typed text replace the old value instead of being
            // inserted into it.
            k->findChild<QLineEdit*>()->selectAll();
            // The cases use a comma, which is swapped for the locale's decimal point so the spin
            // box accepts the text in any locale.
            QTest::keyClicks(k, QString::fromUtf8(c.typed).replace(',', k->locale().decimalPoint()));
            FocusOn(SpinOf(&d, "ed300"));
            QCOMPARE(a->value(), c.a);
            QCOMPARE(b->value(), c.b);
            // K is shown again from the fraction, not from the typed text. For 313/71 = 4.408450…,
            // rounding to four places gives 4.4085, not the typed 4.4084.
            QCOMPARE(k->value(), std::round(double(c.a) / c.b * 10000) / 10000);
        }
        // Passing through the field without a change leaves a / b alone,
        // however far the shown K is from a closer fraction.
        a->setValue(44084);
        b->setValue(10000);
        FocusOn(k);
        // Focus passes through K without an edit, so no new fraction is derived.
        FocusOn(SpinOf(&d, "ed300"));
        QCOMPARE(a->value(), 44084);
        QCOMPARE(b->value(), 10000);

        b->setValue(0);
        // With b at 0, no division is made, and K shows the largest 32-bit int, 2147483647.
        QCOMPARE(k->value(), 2147483647.0);
        b->setValue(4);
        a->setValue(1);
        // K recomputes whenever a or b changes: 1/4 gives 0.25.
        QCOMPARE(k->value(), 0.25);
    }

    // Address, clock and archive of the data-collection controller.
    void AddressClockAndArchive() {
        MainRig rig;
        UseCollector(rig);
        rig.StartSim();
        QVERIFY(rig.Start());
        TfmControllers d(rig.window->Settings(), rig.window->Port(), rig.window.get());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QSpinBox* addr = SpinOf(&d, "edAddr");

        // Zeroing the field first makes the 7 after the read visibly come from the controller.
        addr->setValue(0);
        Click(&d, "btGetAddr");
        QCOMPARE(addr->value(), 7);
        addr->setValue(42);
        Click(&d, "btSetAddr");
        // The simulator's "pip" status shows the address after btSetAddr.
        QCOMPARE(SimStatus(rig, "pip"), QStringLiteral("42"));
        QCOMPARE(addr->value(), 42);

        // "No": the date and time of the fields.
        auto* date = d.findChild<QDateEdit*>("edDate");
        auto* time = d.findChild<QTimeEdit*>("edTime");
        date->setDate(QDate(2023, 9, 14));
        time->setTime(QTime(10, 20, 30));
        // The date field shows the dd.MM.yyyy form that the simulator's clock line also uses.
        QCOMPARE(date->text(), QStringLiteral("14.09.2023"));
        {
            QString asked;
            ModalScript script;
            // The question is answered "No", and its text is captured for the check below.
            script.Then<QMessageBox>(Answer(false, &asked));
            Click(&d, "btSetTime");
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
            QCOMPARE(asked, QStringLiteral("Установить текущее время компьютера?"));
        }
        // Only the tens of seconds are compared, because the simulator's clock may advance while
        // the check runs.
        QVERIFY2(SimLine(rig, "clock").startsWith(QStringLiteral("CLOCK 14.09.2023 10:20:3")),
                 qPrintable(SimLine(rig, "clock")));
        date->setDate(QDate(2000, 1, 1));
        Click(&d, "btGetTime");
        QCOMPARE(date->date(), QDate(2023, 9, 14));
        // Read back, the clock must lie within the 30 seconds after the time that was set.
        QVERIFY(time->time() >= QTime(10, 20, 30) && time->time() < QTime(10, 21, 0));

        // "Yes": the computer's clock.
        {
            ModalScript script;
            script.Then<QMessageBox>(Answer(true));
            Click(&d, "btSetTime");
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        // "Yes" sends the computer's own date, so only today's date is compared, not the time.
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(SimLine(rig, "clock").startsWith(QStringLiteral("CLOCK ") + today), qPrintable(SimLine(rig, "clock")));

        // The archive must hold something first, so the 0 after clearing shows that the clear took
        // effect.
        QVERIFY(SimStatus(rig, "archive").toInt() > 0);
        Click(&d, "btClearArchive");
        QCOMPARE(SimStatus(rig, "archive"), QStringLiteral("0"));
    }

    // A unit that never answers: 15 attempts numbered 0..14, each request in
    // blue, the last failure in the label, the window alive all along; then
    // the unit switched on and off.
    void LocalUnitAttemptsAndSwitch() {
        MainRig rig;
        rig.StartSim();
        QVERIFY(rig.Start());
        Lines lines(rig.window.get());
        // The simulator stops answering local-unit requests, so every attempt ends on its reply
        // wait.
        rig.sim->Control("fault nounit 1");
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        // The ticker runs in the same event loop, so its ticks count whether that loop kept
        // running during the attempts.
        ticker.start(50);
        QElapsedTimer elapsed;
        {
            // The script gets 60 s, well above the 15 waits of 200 ms, so it does not time out
            // during the attempts.
            ModalScript script(60000);
            script.Then<TfmMBDrive>([&](TfmMBDrive* d) {
                QCOMPARE(d->UnitField()->maximum(), 2);
                QVERIFY(d->ResultLabel()->text().isEmpty());
                d->UnitField()->setValue(2);
                elapsed.start();
                Click(d, "btOn");
                // Each attempt fails, so after btOn returns the label ends with the failure, and
                // it never contains "успешно".
                QVERIFY(d->ResultLabel()->text().startsWith(QStringLiteral("МБ включить - ")));
                QCOMPARE(d->ResultLabel()->text(), QStringLiteral("МБ включить - Нет ответа от коммутатора КР-5"));
                QVERIFY(!d->ResultLabel()->text().contains(QStringLiteral("успешно")));
                SaveScreenshot(d, "dialog-local-unit");
                d->accept();
            });
            QVERIFY(rig.window->Execute("acMB"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        // The reply wait of the rig is 200 ms: 15 waits, and the window's
        // timer went on meanwhile.
        QVERIFY(elapsed.elapsed() >= 15 * 200);
        // At 50 ms a tick, at least 20 ticks in the 3 s or more of waiting shows the loop was not
        // blocked.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QStringList expected;
        // One expected blue line per attempt index: the switch-on request for unit 2, wrapped by
        // MakePackageFT31 and dumped as the window logs it.
        for (uint8_t attempt = 0; attempt < kSwitchAttempts; ++attempt) {
            ByteBuffer frame = MakeSwitchUnitRequest(2, true, attempt);
            MakePackageFT31(frame, 0);
            expected << Dump(frame);
        }
        // The log is compared as a whole list, so a missing, extra or reordered attempt fails the
        // test.
        QTRY_COMPARE(lines.Of(msgcolour::kBlue), expected);
        // Even with no answers, exactly one green line is logged.
        QCOMPARE(lines.Of(msgcolour::kGreen).size(), 1);

        rig.sim->Control("clear");
        {
            ModalScript script;
            script.Then<TfmMBDrive>([&](TfmMBDrive* d) {
                // The label starts empty in the reopened dialog, while the unit field still holds
                // 2.
                QVERIFY(d->ResultLabel()->text().isEmpty());
                QCOMPARE(d->UnitField()->value(), 2);
                Click(d, "btOn");
                QCOMPARE(d->ResultLabel()->text(), QStringLiteral("МБ включить - успешно"));
                // After the fault is cleared, switching on shows unit "1" in the simulator status,
                // and switching off shows "-".
                QCOMPARE(SimStatus(rig, "unit"), QStringLiteral("1"));
                Click(d, "btOff");
                QCOMPARE(d->ResultLabel()->text(), QStringLiteral("МБ отключить - успешно"));
                QCOMPARE(SimStatus(rig, "unit"), QStringLiteral("-"));
                d->accept();
            });
            QVERIFY(rig.window->Execute("acMB"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        // The green lines received during the switching include this reply dump.
        QTRY_VERIFY(lines.Of(msgcolour::kGreen).contains(Dump({0x80, 0xFA, 0x00, 0x00, 0x00, 0xD0, 0x01, 0x00, 0x00, 0x00})));
    }

    // Without a port: nothing is sent, the sample reply answers.
    void LocalUnitWithoutPort() {
        MainRig rig;
        CommandLineModes modes;
        // NoCom runs the window without a port.
        modes.NoCom = true;
        QVERIFY(rig.Start(modes));
        Lines lines(rig.window.get());
        ModalScript script;
        script.Then<TfmMBDrive>([](TfmMBDrive* d) {
            Click(d, "btOn");
            QCOMPARE(d->ResultLabel()->text(), QStringLiteral("МБ включить - успешно"));
            d->accept();
        });
        QVERIFY(rig.window->Execute("acMB"));
        QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        // The single green line is the dump of the sample reply, not an answer from a device.
        QTRY_COMPARE(lines.Of(msgcolour::kGreen), QStringList{Dump(SwitchUnitNoComReply())});
        // Trimmed, the sample reply's dump must match this literal text.
        QCOMPARE(Dump(SwitchUnitNoComReply()).trimmed(), QStringLiteral("80 FA 00 00 00 D0 00 01 00 00"));
        // Exactly one blue line is logged in this mode.
        QCOMPARE(lines.Of(msgcolour::kBlue).size(), 1);
    }
};

QTEST_MAIN(EquipmentTest)
#include "equipment_test.moc"
