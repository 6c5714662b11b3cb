// The window's active alarms through ft3sim: the "Тревоги" panel after a
// poll, the board's mark of a silo with an unacknowledged alarm, the
// indicator that stays red until the level-2 alarm is acknowledged, the
// acknowledgement with its comment and audit line, the alarms over a
// restart, and a dialog's change of the settings in the audit log.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeView>

#include "alarms/auditlog.h"
#include "app/alarmpanel.h"
#include "app/indicator.h"
#include "app/sitedialog.h"
#include "guitest.h"
#include "mainrig.h"
#include "views/framesilobin.h"
#include "views/siloboardview.h"

using namespace silotherm;
using guitest::MainRig;
using guitest::ModalScript;

namespace {

// Pure black and pure white pixels along a line just inside the cell's top,
// where the mark's dashes run.
std::pair<int, int> MarkPixels(TfrSiLoBin* frame, int row, int col) {
    const QImage image = frame->grab().toImage();
    const QRect cell = frame->CellRect(row, col);
    int black = 0, white = 0;
    for (int x = cell.left() + 3; x < cell.right() - 3; ++x) {
        const QRgb p = image.pixel(x, cell.top() + 2) & 0xFFFFFF;
        black += p == 0x000000;
        white += p == 0xFFFFFF;
    }
    return {black, white};
}

int RowOfKind(TAlarmListModel* model, int kind) {
    for (int r = 0; r < model->Count(); ++r)
        if (model->At(r).Key.Kind == kind) return r;
    return -1;
}

}  // namespace

class MainAlarmsTest : public QObject {
    Q_OBJECT
private slots:
    void AcknowledgeFromThePanel() {
        MainRig rig;  // 2 units x 3 silos x 2 sensors, unit 1 in row 1
        rig.Ini().WriteBool("Контроль уставок", "Уставка 3", true);  // "Тмах" 30, level 1
        rig.Ini().WriteInteger("Контроль уставок", "Оверлей уставки 3", 1);
        rig.Ini().WriteBool("Контроль уставок", "Уставка 8", true);  // a line break, level 2
        rig.Ini().WriteInteger("Контроль уставок", "Оверлей уставки 8", 2);
        rig.StartSim();
        rig.sim->Control("temp 0 1 1 80");
        rig.sim->Control("temp 1 2 0 35");
        QVERIFY(rig.Start());
        TfmMain& w = *rig.window;
        TAlarmPanel* panel = w.AlarmPanel();
        QVERIFY(!panel->isVisible());

        QVERIFY(rig.PollToEnd());
        QTRY_VERIFY(panel->isVisible());
        TAlarmListModel* model = panel->Model();
        QCOMPARE(model->Count(), 2);
        const int breakRow = RowOfKind(model, 8);
        QVERIFY(breakRow >= 0 && RowOfKind(model, 3) >= 0);
        QCOMPARE(model->data(model->index(breakRow, TAlarmListModel::kSilos)).toString(), QStringLiteral("1-2"));
        QCOMPARE(model->data(model->index(breakRow, TAlarmListModel::kSensor)).toInt(), 2);
        QCOMPARE(model->data(model->index(breakRow, TAlarmListModel::kValue)).toString(), QStringLiteral("80,0"));
        QVERIFY(model->data(model->index(breakRow, TAlarmListModel::kAckBy)).toString().isEmpty());
        QCOMPARE(w.IndicatorState(), 2);

        // The board marks both silos in alarm and no other.
        TfrSiLoBin* frame = w.BoardView()->Frame(0);
        const auto marked = MarkPixels(frame, 0, 1), other = MarkPixels(frame, 1, 0);
        QVERIFY2(marked.first > 5 && marked.second > 5, qPrintable(QString("%1 %2").arg(marked.first).arg(marked.second)));
        QVERIFY(MarkPixels(frame, 1, 2).first > 5);
        QCOMPARE(other.first, 0);

        // The line is mended; the poll alone is yellow, but the break nobody
        // acknowledged keeps the indicator red.
        rig.sim->Control("temp 0 1 1 15");
        QVERIFY(rig.PollToEnd());
        QCOMPARE(model->Count(), 2);
        QCOMPARE(w.IndicatorState(), 2);
        QCOMPARE(w.Indicator()->Tray()->toolTip(), QStringLiteral("Error"));  // the tray icon too

        // Acknowledged with a comment by the user logged in ("Admin").
        int asked = 0;
        w.AskAlarmComment = [&asked](int count) -> std::optional<QString> {
            asked = count;
            return QStringLiteral("линию заменили");
        };
        QVERIFY(!panel->AcknowledgeButton()->isEnabled());
        panel->View()->selectionModel()->select(
            model->index(RowOfKind(model, 8), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(panel->AcknowledgeButton()->isEnabled());
        panel->AcknowledgeButton()->click();
        QCOMPARE(asked, 1);
        const int acked = RowOfKind(model, 8);
        QCOMPARE(model->data(model->index(acked, TAlarmListModel::kAckBy)).toString(), QStringLiteral("Admin"));
        QCOMPARE(w.IndicatorState(), 1);
        QCOMPARE(w.Indicator()->Tray()->toolTip(), QStringLiteral("Warning"));
        QCOMPARE(MarkPixels(frame, 0, 1).first, 0);
        QVERIFY(MarkPixels(frame, 1, 2).first > 5);
        const std::vector<std::string> audit = ReadAuditLines(AuditFilePath(rig.dir.path()));
        QVERIFY2(audit.size() == 1, audit.empty() ? "" : audit[0].c_str());
        QCOMPARE(QString::fromStdString(audit[0].substr(19)),
                 QStringLiteral("\tAdmin\tТревога %1: 1-2 ТД 2, вид 8 (Состояние \"Обрыв\")\t"
                                "не подтверждена → подтверждена: линию заменили")
                     .arg(model->At(acked).Id));
        guitest::SaveScreenshot(&w, "alarms");

        // A dialog's change reaches the audit log with the user, and the
        // administrator's window shows the log.
        {
            ModalScript script;
            script.Then<TfmProp>([](TfmProp* d) {
                d->Field(3)->setText(QStringLiteral("Южный"));
                guitest::Click(d, "btSave");
            });
            QVERIFY(w.Execute("acSetProp"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        const std::vector<std::string> after = ReadAuditLines(AuditFilePath(rig.dir.path()));
        QCOMPARE(after.size(), size_t(2));
        QCOMPARE(QString::fromStdString(after[1].substr(19)), QStringLiteral("\tAdmin\tРеквизиты/Элеватор\t → Южный"));
        {
            ModalScript script;
            script.Then<QDialog>([](QDialog* d) {
                const QString text = d->findChild<QPlainTextEdit*>("mmAudit")->toPlainText();
                QVERIFY(text.contains(QStringLiteral("линию заменили")));
                QVERIFY(text.contains(QStringLiteral("Реквизиты/Элеватор")));
                d->reject();
            });
            QVERIFY(w.Execute("acAuditLog"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }

        // Over a restart the alarms and their acknowledgement stay.
        rig.window->close();
        rig.window.reset();
        QVERIFY(rig.Start());
        TAlarmListModel* again = rig.window->AlarmPanel()->Model();
        QCOMPARE(again->Count(), 2);
        QCOMPARE(again->data(again->index(RowOfKind(again, 8), TAlarmListModel::kAckBy)).toString(),
                 QStringLiteral("Admin"));
        QVERIFY(rig.window->AlarmMarked(rig.window->Plant()->UnitAt(1)->SilosAt(2)));
        QVERIFY(!rig.window->AlarmMarked(rig.window->Plant()->UnitAt(0)->SilosAt(1)));
    }
};

QTEST_MAIN(MainAlarmsTest)
#include "mainalarms_test.moc"
