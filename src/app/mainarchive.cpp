// TfmMain: the archive database - "Параметры экспорта/импорта ...", "Экспорт
// данных...", "Импорт данных..." and the automatic export after a save.
#include <QAction>

#include "app/mainwindow.h"
#include "app/progresswindow.h"
#include "app/selecttabledialog.h"
#include "archive/connection.h"
#include "archive/exportworker.h"
#include "archive/importworker.h"
#include "common/msgline.h"
#include "plant/seriesactions.h"
#include "views/windowplacement.h"

namespace silotherm {

TArchiveJob TfmMain::ArchiveJobOfBoard() const {
    TArchiveJob job;
    job.Connection = EffectiveConnection(settings_.Database, dataFile_);
    job.ProgramDir = options_.ProgramDir;
    job.Table = settings_.DatabaseTable;
    job.Elevator = settings_.Site.Elevator;
    job.Silos = ArchiveSilos(board_->BoardSilos());
    return job;
}

void TfmMain::SelectExportDb() {
    TfmSelectTable dialog({settings_.Database, settings_.DatabaseTable, settings_.DatabaseAutoExport},
                          options_.ProgramDir, dataFile_, this);
    DialogPlacement place(dialog, &ini_, "TfmSelectTable");
    if (dialog.exec() != QDialog::Accepted) return;
    const TArchiveChoice choice = dialog.Choice();
    settings_.Database = choice.Connection;
    settings_.DatabaseTable = choice.Table;
    settings_.DatabaseAutoExport = choice.AutoExport;
}

// The export reads the series while the window waits in the progress
// window; what it wrote (and why it stopped) is a message line, a failure
// to start a red one.
void TfmMain::ExportData() {
    const TArchiveJob job = ArchiveJobOfBoard();
    TfmProgress window(QStringLiteral("Экспорт архивных данных"), CountPoints(job.Silos), this);
    TExportResult result;
    const std::string error = window.Run([&](TArchiveProgress& progress) { result = ExportArchive(job, progress); });
    if (!error.empty())
        PostMsgLine("Экспорт не выполнен: " + error, msgcolour::kRed);
    else
        PostMsgLine(ExportSummary(result), result.Failed ? msgcolour::kRed : msgcolour::kBlack);
}

// The row count comes first (the maximum), then the import replaces the
// series of the board's silos; the progress window's thread is their only
// writer meanwhile (no poll runs: the action is disabled then).
void TfmMain::ImportData() {
    const TArchiveJob job = ArchiveJobOfBoard();
    int64_t rows = 0;
    try {
        rows = CountArchiveRows(job);
    } catch (const std::exception& e) {
        PostMsgLine(std::string("Импорт не выполнен: ") + e.what(), msgcolour::kRed);
        return;
    }
    TfmProgress window(QStringLiteral("Импорт архивных данных"), rows, this);
    TImportResult result;
    const std::string error = window.Run(
        [&](TArchiveProgress& progress) { result = ImportArchive(job, settings_.Series, progress); });
    ReclaimRetiredSeries(*plant_);
    MarkDataChanged();
    RebuildViews();
    if (!error.empty())
        PostMsgLine("Импорт прерван: " + error, msgcolour::kRed);
    else
        PostMsgLine("Импорт: прочитано строк " + std::to_string(result.Rows) + (result.Stopped ? " (прервано)" : ""),
                    msgcolour::kBlack);
}

void TfmMain::AutoExportAfterSave() {
    if (!settings_.DatabaseAutoExport || !board_) return;
    autoExport_->Start(ArchiveJobOfBoard());
}

}  // namespace silotherm
