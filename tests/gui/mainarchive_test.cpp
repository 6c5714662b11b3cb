// The archive database from the window: "Выбор таблицы" with its editor, the
// export and import behind the progress window, its abort button, a failure
// that becomes a red line, and the automatic export after each poll's save.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/connectioneditor.h"
#include "app/progresswindow.h"
#include "app/selecttabledialog.h"
#include "archive/archivedb.h"
#include "archive/archiveerror.h"
#include "guitest.h"
#include "mainrig.h"

using namespace silotherm;
using guitest::Click;
using guitest::MainRig;
using guitest::ModalScript;

namespace {

int64_t Rows(const std::string& file, const char* table) {
    TArchiveDb db(ParseConnection("sqlite:" + file, "/"), TArchiveDb::Use::Dialog);
    return db.RowCount(TTableName::Parse(table));
}

void CreateTable(const std::string& file, const char* table) {
    TArchiveDb db(ParseConnection("sqlite:" + file, "/"), TArchiveDb::Use::Dialog);
    db.CreateTable(TTableName::Parse(table), false);
}

int64_t PlantPoints(const THardConfig& plant) {
    int64_t n = 0;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& sensor : silo->Sensors()) n += sensor->PointCount();
    return n;
}

// The window's message lines; Wait looks for one starting with a prefix
// among the lines that came after the last one it found.
class Lines {
public:
    explicit Lines(TfmMain* window) : spy_(window, &TfmMain::messageLineHandled) {}
    bool Wait(const QString& prefix, QString* text = nullptr, int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            for (; seen_ < spy_.count(); ++seen_) {
                const QString line = spy_.at(seen_).at(1).toString();
                if (!line.startsWith(prefix)) continue;
                if (text) *text = line;
                ++seen_;
                return true;
            }
            spy_.wait(100);
        }
        return false;
    }

private:
    QSignalSpy spy_;
    int seen_ = 0;
};

}  // namespace

class MainArchiveTest : public QObject {
    Q_OBJECT
private slots:
    // The dialog connects to the default SQLite file beside the data file,
    // creates the table typed in, and OK stores the three settings.
    void TheDialogCreatesAndChoosesTheTable() {
        MainRig rig;
        QVERIFY(rig.Start());
        {
            ModalScript script;
            script.Then<TfmSelectTable>([](TfmSelectTable* d) {
                QTRY_VERIFY(d->Connected());
                auto* table = d->findChild<QComboBox*>("cbTable");
                auto* create = d->findChild<QPushButton*>("btCreate");
                table->setEditText("Архив_2025");
                QVERIFY(create->isEnabled());
                Click(d, "btCreate");
                QCOMPARE(table->findText("Архив_2025"), table->currentIndex());
                QVERIFY(!create->isEnabled());  // an existing table is chosen
                d->findChild<QCheckBox*>("chAutoExport")->setChecked(true);
                guitest::SaveScreenshot(d, "dialog-select-table");
                Click(d, "btOK");
            });
            QVERIFY(rig.window->Execute("acSelExportDB"));
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        }
        QCOMPARE(rig.window->Settings().Database, std::string());
        QCOMPARE(rig.window->Settings().DatabaseTable, std::string("Архив_2025"));
        QVERIFY(rig.window->Settings().DatabaseAutoExport);
        QCOMPARE(Rows(rig.dir.file("baza.sqlite"), "Архив_2025"), int64_t{0});

        // A connection that fails says so; the editor makes a PostgreSQL string.
        {
            QString refused;
            ModalScript script;
            script.Then<TfmSelectTable>([&](TfmSelectTable* d) {
                QTRY_VERIFY(d->Connected());
                ModalScript inner;
                inner.Then<TfmConnectionEditor>([](TfmConnectionEditor* e) {
                    e->findChild<QComboBox*>("cbDriver")->setCurrentIndex(1);
                    e->findChild<QLineEdit*>("edHost")->setText("127.0.0.1");
                    e->findChild<QSpinBox*>("sePort")->setValue(1);
                    e->findChild<QLineEdit*>("edUser")->setText("grain");
                    e->findChild<QLineEdit*>("edDatabase")->setText("archive");
                    guitest::SaveScreenshot(e, "dialog-connection-editor");
                    Click(e, "btOK");
                });
                inner.Then<QMessageBox>([&](QMessageBox* box) {
                    refused = box->text();
                    box->accept();
                });
                Click(d, "btConnection");
                QVERIFY2(inner.Finished(), qPrintable(inner.Errors().join("; ")));
                QVERIFY(!d->Connected());
                QCOMPARE(d->Choice().Connection, std::string("postgresql://grain@127.0.0.1:1/archive"));
                Click(d, "btCancel");
            });
            QVERIFY(rig.window->Execute("acSelExportDB"));
            QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
            QCOMPARE(refused, QStringLiteral("Не установлена связь с БД"));
        }
        QCOMPARE(rig.window->Settings().Database, std::string());
    }

    // A poll's points out to the table and back; an export into a table
    // that is not there is a red line, not silence.
    void ExportAndImportThroughTheProgressWindow() {
        MainRig rig;
        const std::string file = rig.dir.file("arc.sqlite");
        CreateTable(file, "archive");
        rig.Ini().WriteString("Конфигурация", "БД", "sqlite:arc.sqlite");
        rig.Ini().WriteString("Конфигурация", "БД таблица", "archive");
        rig.StartSim();
        QVERIFY(rig.Start());
        QVERIFY(rig.PollToEnd());
        QTest::qWait(1100);  // the next poll a second later
        QVERIFY(rig.PollToEnd());
        const int64_t points = PlantPoints(*rig.window->Plant());
        QCOMPARE(points, int64_t{24});

        Lines lines(rig.window.get());
        QVERIFY(rig.window->Execute("acExport"));
        QVERIFY(lines.Wait("Экспорт: записано строк 24"));
        QCOMPARE(Rows(file, "archive"), points);

        // The import gives the table's rows back: every point twice after a
        // second export.
        QVERIFY(rig.window->Execute("acExport"));
        QVERIFY(rig.window->Execute("acImport"));
        QVERIFY(lines.Wait("Импорт: прочитано строк 48"));
        QCOMPARE(PlantPoints(*rig.window->Plant()), 2 * points);
        QVERIFY(rig.window->Settings().Unsaved);

        rig.window->Settings().DatabaseTable = "missing";
        QString red;
        QVERIFY(rig.window->Execute("acExport"));
        QVERIFY(lines.Wait("Экспорт не выполнен", &red));
        QVERIFY2(red.contains("missing"), qPrintable(red));
        QVERIFY(rig.window->Execute("acImport"));
        QVERIFY(lines.Wait("Импорт не выполнен"));
    }

    // "Прервать операцию" stops the worker and the window closes when the
    // worker has ended, never before; the window repaints meanwhile.
    void TheButtonStopsTheWorker() {
        QWidget parent;
        TfmProgress window(QStringLiteral("Импорт архивных данных"), 1000);
        std::atomic<bool> endedBeforeClose{false};
        ModalScript script;
        script.Then<TfmProgress>([&](TfmProgress* w) {
            QTRY_VERIFY(w->findChild<QProgressBar*>("pbProgress")->value() >= 300);
            guitest::SaveScreenshot(w, "progress-window");
            Click(w, "btAbort");
            QVERIFY(w->StopAsked());
        });
        const auto t0 = std::chrono::steady_clock::now();
        const std::string error = window.Run([&](TArchiveProgress& progress) {
            while (!progress.StopRequested()) {
                if (progress.Done() < 400) progress.Advance(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a batch being committed
            endedBeforeClose = true;
        });
        QVERIFY2(script.Finished(), qPrintable(script.Errors().join("; ")));
        QVERIFY(endedBeforeClose);
        QVERIFY(testutil::MsSince(t0) >= 200);
        QCOMPARE(error, std::string());
        QVERIFY(!window.isVisible());

        // A worker's failure comes back to the caller.
        TfmProgress failing(QStringLiteral("Экспорт архивных данных"), 10);
        QCOMPARE(failing.Run([](TArchiveProgress&) { throw EArchiveError("нет таблицы"); }), std::string("нет таблицы"));
    }

    // After each poll's save the new points, and only those, go to the table.
    void EachPollsSaveExportsItsNewPoints() {
        MainRig rig;
        const std::string file = rig.dir.file("arc.sqlite");
        CreateTable(file, "archive");
        rig.Ini().WriteString("Конфигурация", "БД", "sqlite:" + file);
        rig.Ini().WriteString("Конфигурация", "БД таблица", "archive");
        rig.Ini().WriteBool("Конфигурация", "БД автоэкспорт", true);
        rig.StartSim();
        QVERIFY(rig.Start());
        Lines lines(rig.window.get());
        QVERIFY(rig.PollToEnd());
        QVERIFY(lines.Wait("Автоматический экспорт: записано строк 12"));
        QCOMPARE(Rows(file, "archive"), int64_t{12});
        QTest::qWait(1100);  // the next poll a second later
        QVERIFY(rig.PollToEnd());
        QVERIFY(lines.Wait("Автоматический экспорт: записано строк 12"));
        QCOMPARE(Rows(file, "archive"), int64_t{24});
        guitest::SaveScreenshot(rig.window.get(), "main-window-auto-export");
    }
};

QTEST_MAIN(MainArchiveTest)
#include "mainarchive_test.moc"
