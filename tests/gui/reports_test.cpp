// The reports in the main window after a poll of the demonstration
// elevator: the protocol's variants and the silo map on the preview page,
// the sort toggle, two columns, colours, the exports, saved reports (and
// files that are not), the wheel over the preview; pictures of the first
// pages for the README.
#include <QDateEdit>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QTimeEdit>
#include <set>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QWheelEvent>

#include "app/application.h"
#include "guitest.h"
#include "mainrig.h"
#include "report/frpfile.h"
#include "report/reportpaint.h"
#include "views/historyview.h"
#include "views/reportdialogs.h"
#include "views/reportpreview.h"

using namespace silotherm;
using guitest::MainRig;
using guitest::ModalScript;

namespace {

// Gives true as soon as any box on any page holds the text as a substring; a report with no pages
// or boxes gives false.
bool Has(const report::TPreparedReport& r, const std::string& text) {
    for (const auto& page : r.Pages)
        for (const auto& b : page.Boxes)
            if (b.Text.find(text) != std::string::npos) return true;
    return false;
}

// Counts distinct Record numbers among data-band boxes, so several boxes drawn for one record
// count once; the tests below expect 40 for the full protocol and 20 with two columns.
size_t DataLines(const report::TPreparedReport& r) {
    std::set<int> records;
    for (const auto& page : r.Pages)
        for (const auto& b : page.Boxes)
            if (b.Band == report::BandKind::Data) records.insert(b.Record);
    return records.size();
}

// Object names of the preview toolbar's actions in toolbar order, so a test can check both the
// order of the first entries and whether an action is present at all.
QStringList ToolNames(TReportPreview* p) {
    QStringList names;
    for (QAction* a : p->ToolBar()->actions()) names << a->objectName();
    return names;
}

}  // namespace

class ReportsTest : public QObject {
    Q_OBJECT
private slots:
    // One rig serves every slot below, so each test inherits the poll, the focused history entry
    // and any setting an earlier test left behind.
    void initTestCase() {
        rig_ = std::make_unique<MainRig>();
        rig_->UseDemo(std::string(SILOTHERM_SOURCE_DIR) + "/data/demo");
        // The three pause settings are written as 0 before Start, so the rig starts with them.
        for (const char* key : {"Пауза включения модуля", "Пауза отключения модуля", "Пауза между командами запроса"})
            rig_->Ini().WriteInteger("Конфигурация", key, 0);
        // The simulator gets the plant description that UseDemo put in the rig's directory.
        rig_->StartSim(testutil::ReadFile(rig_->dir.file("plant.xml")));
        QVERIFY(rig_->Start());
        rig_->window->resize(1120, 760);
        QVERIFY(rig_->PollToEnd());
        // The operator picks the poll in the history list.
        THistoryView* history = rig_->window->HistoryView();
        // NewestPoll yields a pair whose two halves are handed to PollIndex; an empty result fails
        // the setup here rather than in every later test.
        const auto newest = history->Model()->Index().NewestPoll();
        QVERIFY(newest);
        history->setCurrentIndex(history->Model()->PollIndex(newest->first, newest->second));
        QVERIFY(history->HasFocusedEntry());
    }
    void cleanupTestCase() { rig_.reset(); }

    // The three protocols and the silo map, their pictures, the toolbar.
    void ProtocolsAndSiloMap() {
        TfmMain& w = *rig_->window;
        // Colour printing is on only for this test's pictures and is switched off again at its
        // end, because the rig is shared.
        w.Settings().ColourPrint = true;
        QVERIFY(w.Execute("acPreview"));
        QCOMPARE(w.CurrentPage(), TfmMain::kPreviewPage);
        QVERIFY(w.Action("acPreview")->isChecked());
        const report::TPreparedReport& all = *w.LastReport();
        QCOMPARE(DataLines(all), size_t(40));
        // The preview must show exactly the pages of the prepared report it was given.
        QCOMPARE(w.Preview()->PageCount(), static_cast<int>(all.Pages.size()));
        QVERIFY(Has(all, "Протокол температур на"));
        QVERIFY(Has(all, "Температура воздуха"));
        QVERIFY(Has(all, "Страница № 2"));
        // Only the first four toolbar entries are fixed by this check; later entries may vary.
        QCOMPARE(ToolNames(w.Preview()).mid(0, 4),
                 QStringList({"acReportExportRTF", "acReportExportTXT", "acReportColor", "acReport2Col"}));
        report::RenderPage(all, 0, 110).save(QString::fromUtf8(qgetenv("SILOTHERM_SCREENSHOT_DIR")) + "/protocol.png");
        guitest::SaveScreenshot(&w, "protocol-preview");

        // Errors: the hot spot of 207 (and the break of 305) over Тмах 30.
        QVERIFY(w.Execute("acPeviewErr"));
        QVERIFY(Has(*w.LastReport(), "Аварийные измерения"));
        QVERIFY(DataLines(*w.LastReport()) >= 1 && DataLines(*w.LastReport()) < 10);
        QVERIFY(w.Action("acPeviewErr")->isChecked());

        // The range, from its dialog.
        {
            ModalScript script;
            // The step runs on the TfmSelTemperature window that Execute opens modally; Execute
            // returns once the OK click has closed it.
            script.Then<TfmSelTemperature>([](TfmSelTemperature* d) {
                d->MinimumEdit()->setValue(20);
                d->MaximumEdit()->setValue(40);
                guitest::Click(d, "btOK");
            });
            QVERIFY(w.Execute("acPreviewSelTemp"));
            QVERIFY2(script.Finished() && script.Errors().isEmpty(), qPrintable(script.Errors().join("; ")));
        }
        QVERIFY(Has(*w.LastReport(), "Диапазон температур от 20° до 40°"));
        QVERIFY(w.Action("acPreviewSelTemp")->isChecked());

        // The silo map keeps the RTF export but has no two-column action.
        QVERIFY(w.Execute("acPreviwSilBin"));
        const report::TPreparedReport& map = *w.LastReport();
        QCOMPARE(map.Title, std::string("Силос карта"));
        QCOMPARE(DataLines(map), size_t(40));
        QVERIFY(Has(map, "Пшеница"));
        QVERIFY(!ToolNames(w.Preview()).contains("acReport2Col"));
        QVERIFY(ToolNames(w.Preview()).contains("acReportExportRTF"));
        report::RenderPage(map, 0, 110).save(QString::fromUtf8(qgetenv("SILOTHERM_SCREENSHOT_DIR")) + "/silo-map.png");
        w.Settings().ColourPrint = false;
    }

    // Ticking the ticked sort key clears it: board order; the preview is rebuilt.
    void SortToggle() {
        // A sort key's first trigger sets it and the second clears it back to None; choosing
        // another key then sets that key directly.
        TfmMain& w = *rig_->window;
        QVERIFY(w.Execute("acPreview"));
        QAction* byBin = w.Action("acSortByBin");
        byBin->trigger();
        QCOMPARE(w.Settings().Sort, ReportSort::ByBin);
        byBin->trigger();
        QCOMPARE(w.Settings().Sort, ReportSort::None);
        QVERIFY(!byBin->isChecked());
        w.Action("acSortBySilLabel")->trigger();
        QCOMPARE(w.Settings().Sort, ReportSort::BySilLabel);
        // Re-sorting leaves the protocol preview as the checked report.
        QVERIFY(w.Action("acPreview")->isChecked());
    }

    void TwoColumnsAndManualTime() {
        TfmMain& w = *rig_->window;
        QVERIFY(w.Execute("acPreview"));
        // acReport2Col toggles Print2Column, so two runs go 40 lines to 20 and back to 40.
        QVERIFY(w.Execute("acReport2Col"));
        QVERIFY(w.Settings().Print2Column);
        QCOMPARE(DataLines(*w.LastReport()), size_t(20));
        QVERIFY(w.Execute("acReport2Col"));
        QCOMPARE(DataLines(*w.LastReport()), size_t(40));

        // With manual time acPreview first asks for the time; 5 March 2024 08:15 appears in the
        // title as 05.03.24 08:15:00. The flag is reset for the tests that follow.
        w.Settings().ReportTimeManual = true;
        ModalScript script;
        script.Then<TfmReportTime>([](TfmReportTime* d) {
            d->DateEdit()->setDate(QDate(2024, 3, 5));
            d->TimeEdit()->setTime(QTime(8, 15, 0));
            guitest::Click(d, "btOK");
        });
        QVERIFY(w.Execute("acPreview"));
        QVERIFY(script.Finished());
        QVERIFY(Has(*w.LastReport(), "Протокол температур на 05.03.24 08:15:00"));
        w.Settings().ReportTimeManual = false;
    }

    // The exports write the last report; a saved report shows the same
    // pages; what is not a saved report gives a red line naming the file
    // and the window goes on.
    void ExportsAndSavedReports() {
        TfmMain& w = *rig_->window;
        QVERIFY(w.Execute("acPreview"));
        const std::string dir = rig_->dir.path();
        // Each format is written beside the others as p.rtf, p.txt and p.pdf in the rig's
        // directory.
        for (const char* f : {"rtf", "txt", "pdf"}) w.ExportLastReport(QString::fromLatin1(f), QString::fromStdString(dir + "/p." + f));
        // rfind with position 0 only matches at the start, so these are prefix checks on each
        // file's signature.
        QVERIFY(testutil::ReadFile(dir + "/p.rtf").rfind("{\\rtf1", 0) == 0);
        QVERIFY(testutil::ReadFile(dir + "/p.txt").find("Протокол температур на") != std::string::npos);
        QVERIFY(testutil::ReadFile(dir + "/p.pdf").rfind("%PDF", 0) == 0);

        const QString saved = QString::fromStdString(dir + "/протокол.frp");
        w.Preview()->SaveTo(saved);
        const size_t pages = w.LastReport()->Pages.size();
        {
            int shown = -1;
            ModalScript script;
            // shown stays -1 if the step never ran and becomes -2 if the dialog holds no preview.
            script.Then<QDialog>([&shown](QDialog* d) {
                auto* p = d->findChild<TReportPreview*>();
                shown = p ? p->PageCount() : -2;
                d->reject();
            });
            // AskReportFile stands in for the file dialog; the lambda ignores its arguments and
            // returns the saved report's path.
            w.AskReportFile = [saved](const QString&, const QString&, const QString&, bool) { return saved; };
            QVERIFY(w.Execute("acPrint"));
            QVERIFY(script.Finished());
            QCOMPARE(shown, static_cast<int>(pages));
        }

        std::string good = testutil::ReadFile(saved.toStdString());
        const struct {
            const char* name;
            std::string data;
        } bad[] = {
            {"truncated.frp", good.substr(0, good.size() / 3)},
            {"foreign.frp", "<?xml version=\"1.0\"?><silobins/>"},
            {"newer.frp", "<silotherm-report format=\"silotherm-prepared-report\" version=\"9\"><page/></silotherm-report>"},
        };
        for (const auto& b : bad) {
            const std::string path = dir + "/" + b.name;
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before acPrint reads it.
            std::ofstream(path, std::ios::binary) << b.data;
            // A new spy per case, so lines.last() is this file's message; argument 1 carries the
            // text.
            QSignalSpy lines(&w, &TfmMain::messageLineHandled);
            // A script with no steps: its error list must stay empty, as no window may open.
            ModalScript none;  // no window opens
            w.AskReportFile = [path](const QString&, const QString&, const QString&, bool) {
                return QString::fromStdString(path);
            };
            QVERIFY(w.Execute("acPrint"));
            // The message may come through the event loop after Execute returns, so the test waits
            // for it.
            QTRY_VERIFY(!lines.isEmpty());
            const QString text = lines.last().at(1).toString();
            QVERIFY2(text.startsWith("Файл отчета " + QString::fromStdString(path) + " не прочитан"), qPrintable(text));
            QVERIFY(none.Errors().isEmpty());
        }
        // A huge file is refused by its size.
        const std::string huge = dir + "/huge.frp";
        std::ofstream(huge) << "x";
        // One byte over the limit; the file's size alone must cause the refusal, whatever its
        // content.
        std::filesystem::resize_file(huge, report::kMaxReportFileBytes + 1);
        QSignalSpy lines(&w, &TfmMain::messageLineHandled);
        w.AskReportFile = [huge](const QString&, const QString&, const QString&, bool) { return QString::fromStdString(huge); };
        QVERIFY(w.Execute("acPrint"));
        QTRY_VERIFY(!lines.isEmpty());
        QVERIFY(lines.last().at(1).toString().contains(QString::fromStdString(huge)));
        // The main window stays open after the refusal.
        QVERIFY(w.isVisible());
        // Cleared so that later uses of the shared window fall back to the real file dialog.
        w.AskReportFile = nullptr;
    }

    // The wheel scrolls the pages by its delta, sideways with Shift.
    void WheelScrolls() {
        TfmMain& w = *rig_->window;
        QVERIFY(w.Execute("acPreview"));
        QPrintPreviewWidget* pv = w.Preview()->PreviewWidget();
        // At zoom 2 the page is larger than the view, so both scroll bars have room; the short
        // wait lets the view lay out first.
        pv->setZoomFactor(2.0);
        QTest::qWait(50);
        auto* view = pv->findChild<QGraphicsView*>();
        QVERIFY(view);
        QScrollBar* v = view->verticalScrollBar();
        QScrollBar* h = view->horizontalScrollBar();
        v->setValue(0);
        h->setValue(0);
        // One wheel notch down (angle delta -120) at viewport point (50, 50); the checks expect
        // the bar to move by the same 120.
        const auto wheel = [&](Qt::KeyboardModifiers mods) {
            QWheelEvent e(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &e);
        };
        wheel(Qt::NoModifier);
        QCOMPARE(v->value(), 120);
        QCOMPARE(h->value(), 0);
        // With Shift the same notch moves the horizontal bar and leaves the vertical one at 120.
        wheel(Qt::ShiftModifier);
        QCOMPARE(h->value(), 120);
        QCOMPARE(v->value(), 120);
    }

private:
    // Created in initTestCase and destroyed in cleanupTestCase, so every slot uses the same window
    // and poll.
    std::unique_ptr<MainRig> rig_;
};

// A hand-written main instead of QTEST_MAIN, so UseProgramLocale runs after the application exists
// and before any slot.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    UseProgramLocale();
    ReportsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "reports_test.moc"
