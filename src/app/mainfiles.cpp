// TfmMain: the plant model, the board and the two files of the plant (the
// layout and the data file), and the views that show them.
#include <QAction>
#include <QFileDialog>
#include <QLocale>
#include <QMenu>
#include <filesystem>
#include <optional>
#include <system_error>
#include <QProgressBar>
#include <QTimer>
#include <utility>

#include "app/accelerators.h"
#include "app/mainwindow.h"
#include "app/msgboxes.h"
#include "app/panels.h"
#include "common/msgline.h"
#include "common/errors.h"
#include "plant/damagedfile.h"
#include "plant/datafile.h"
#include "plant/layoutfile.h"
#include "plant/seriesactions.h"
#include "settings/programdir.h"
#include "views/detailview.h"
#include "views/graphview.h"
#include "views/hardcfg.h"
#include "views/historyview.h"
#include "views/siloboardview.h"
#include "views/windowplacement.h"

namespace silotherm {

namespace {

void PostRedLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) PostMsgLine(line, msgcolour::kRed);
}

const QString kLayoutFilter = QStringLiteral("*.xml (*.xml);;Все файлы (*)");
const QString kDataFilter = QStringLiteral("Файлы данных (*.dxml);;Все файлы (*)");

// The name chosen in a save dialog that starts in `folder`; empty when none.
std::string AskSaveName(QWidget* parent, const QString& title, const std::string& folder, const QString& filter,
                        const QString& suffix) {
    QFileDialog dialog(parent, title, QString::fromStdString(folder), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// The views let go of the plant before it goes: no row, graph or history
// entry may outlive the sensors it shows.
void TfmMain::ForgetPlantInViews() {
    ForgetHealth();
    detailView_->ShowSilo(nullptr, nullptr);
    graphView_->ShowSiloGraph(nullptr);
    historyView_->SetPlant(nullptr, nullptr);
}

void TfmMain::RebuildPlant(const PlantSettings& plant) {
    loader_->Wait();
    saver_->Wait();
    autoExport_->Wait();
    ForgetPlantInViews();
    boardView_->Free();
    board_.reset();
    plant_ = BuildHardConfig(plant);
    board_ = std::make_unique<TSiloBoard>(*plant_);
    historyView_->SetPlant(plant_.get(), board_.get());
}

void TfmMain::RebuildDetailRows() {
    detailView_->RebuildDetailRows(plant_->SensorsPerSilos());
    ApplyPanelSizes();
}

void TfmMain::BuildBoard() {
    boardView_->Free();
    detailView_->ShowSilo(nullptr, nullptr);
    graphView_->ShowSiloGraph(nullptr);
    board_->CreateBins(settings_.SiloBuildings);
    const std::string path = LayoutFilePath(settings_, options_.ProgramDir);
    const LayoutLoadResult result = LoadLayout(*board_, path);
    PostRedLines(result.redLines);
    if (result.fileFound && result.wellFormed) SetCaptionFile(path);
    boardView_->SetNamesEditable(Action(QStringLiteral("acEdit"))->isChecked());
    // Layout-active flags, the menu "Обмен для одного СК", overlaps resolved.
    boardView_->Build(*board_, settings_.Series, &ini_);
    historyView_->SetPlant(plant_.get(), board_.get());
}

void TfmMain::FreeBoard() {
    if (!boardView_->Built()) return;
    const std::string path = LayoutFilePath(settings_, options_.ProgramDir);
    try {
        // A layout with silos is never replaced by one without them unasked;
        // with nobody to ask, the old file is kept aside.
        LayoutSaveOptions save;
        bool write = true;
        std::optional<bool> answer = std::exchange(layoutAnswer_, std::nullopt);
        if (!BoardLayoutHoldsSilos(*board_) && LayoutFileHoldsSilos(path)) {
            if (!answer && !noQuestions_) answer = AskReplaceLayout(path);
            if (answer) {
                save.keepReplacedAside = false;
                write = *answer;
            }
        }
        if (write) {
            PostRedLines(SaveLayout(*board_, path, save).redLines);
            SetCaptionFile(path);
        }
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    detailView_->ShowSilo(nullptr, nullptr);
    graphView_->ShowSiloGraph(nullptr);
    boardView_->Free();
}

bool TfmMain::AskReplaceLayout(const std::string& path) {
    return DestructiveQuestion(this,
                               QStringLiteral("В файле конфигурации силкорпусов \"%1\" есть силосы, а на силосной "
                                              "доске их нет.\nЗаписать конфигурацию без силосов поверх него?")
                                   .arg(QString::fromStdString(path)));
}

void TfmMain::AskLayoutAtClose() {
    if (noQuestions_ || !settingsRead_ || !boardView_->Built()) return;
    const std::string path = LayoutFilePath(settings_, options_.ProgramDir);
    if (!BoardLayoutHoldsSilos(*board_) && LayoutFileHoldsSilos(path)) layoutAnswer_ = AskReplaceLayout(path);
}

void TfmMain::KeepDataFileBeforeWipedSave(const std::string& path) {
    if (!keepBeforeSave_ || path != dataFile_) return;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        std::string kept;
        try {
            kept = KeepPreviousFile(path);
        } catch (const std::exception& e) {
            throw EFileError("Файл данных \"" + path +
                             "\" не записан: не удалось сохранить копию архива до очистки. " + e.what());
        }
        ShowNotice(QStringLiteral("Архив до очистки сохранён в файле \"%1\"").arg(QString::fromStdString(kept)));
    }
    keepBeforeSave_ = false;
}

void TfmMain::LoadData(std::optional<int64_t> show) {
    saver_->Wait();
    const std::string path = DataFilePath(settings_, options_.ProgramDir);
    pnDataFile_->setText(QString::fromStdString(path));
    // The list's polls are the old file's; a click on one would write the
    // sensors the loader writes.
    historyView_->Clear();
    pbLoad_->setValue(0);
    pbLoad_->show();
    loadTick_->start();
    loader_->Load(*plant_, path, settings_.Series, [this, path, show](const DataLoadResult& result) {
        loadTick_->stop();
        pbLoad_->hide();
        PostRedLines(result.redLines);
        const std::string name = result.fileFound ? path : options_.ProgramDir + "/" + kDefaultDataFileName;
        dataFile_ = name;
        settings_.DataFile = name;
        pnDataFile_->setText(QString::fromStdString(name));
        ReclaimRetiredSeries(*plant_);
        // The board shows a poll, as a click on it in the list would: the one
        // shown before, where there was one, else the newest.
        RebuildViews();
        if (!show || !historyView_->ShowListedPoll(*show)) historyView_->ShowNewestPoll();
        // The last summary judged the sensors of the data before this one.
        lastSummary_.reset();
        PublishWeb();
        if (!boardView_->FocusedSilo()) ShowFirstBoardSilo();
        UpdateHealth();
        settings_.Unsaved = false;
        // What was wiped is not what goes to this file.
        keepBeforeSave_ = false;
        // The actions that waited for the data come back now.
        IdleUpdate();
        emit dataLoaded();
        if (std::exchange(scheduledAfterLoad_, false)) ScheduledPollDue();
    });
}

// Until the operator chooses a silo, the detail view and the graph show the
// board's first one instead of empty rows; nothing is chosen by it, so a
// poll still moves to the first silo it polls.
void TfmMain::ShowFirstBoardSilo() {
    const std::vector<TSilos*> silos = board_->BoardSilos();
    if (silos.empty()) return;
    for (int i = 0; i < board_->BinCount(); ++i) {
        TSiloBin* bin = board_->BinAt(i);
        bool holds = false;
        bin->ForEachSilo([&](int, int, TSilos& s) { holds = holds || &s == silos.front(); });
        if (holds) {
            OnFocusedSilo(bin, silos.front());
            return;
        }
    }
}

void TfmMain::UpdateLoadProgress() {
    pbLoad_->setValue(static_cast<int>(loader_->Progress() * 100));
}

void TfmMain::SaveData(const std::string& path) {
    saver_->Wait();
    KeepDataFileBeforeWipedSave(path);
    SaveDataFile(*plant_, path);
    settings_.Unsaved = false;
    AutoExportAfterSave();
}

void TfmMain::MarkDataChanged() {
    settings_.Unsaved = true;
    ++dataChanges_;
}

void TfmMain::SaveDataInBackground(std::function<void()> then) {
    try {
        saver_->Wait();
        KeepDataFileBeforeWipedSave(dataFile_);
    } catch (const std::exception& e) {
        // The file on disk still holds the history: nothing overwrites it.
        PostMsgLine(e.what(), msgcolour::kRed);
        if (then) then();
        return;
    }
    const uint64_t changes = dataChanges_;
    saver_->Save(SnapshotDataFile(*plant_), dataFile_, [this, changes, then](const std::string& error) {
        // The series retired while the write looked at them go now, unless a
        // poll writes them meanwhile (its end reclaims them then).
        if (!poll_) ReclaimRetiredSeries(*plant_);
        if (!error.empty()) {
            PostMsgLine(error, msgcolour::kRed);
        } else {
            if (dataChanges_ == changes) settings_.Unsaved = false;
            AutoExportAfterSave();
        }
        if (then) then();
    });
}

bool TfmMain::SaveDataReporting() {
    try {
        SaveData(dataFile_);
        return true;
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
        return false;
    }
}

void TfmMain::SetCaptionFile(const std::string& path) {
    setWindowTitle(QString::fromStdString(CaptionWithFile(windowTitle().toStdString(), path)));
}

void TfmMain::PublishWeb() {
    if (poll_ || DataLoading() || !board_) return;
    web_.Publish(plant_, *board_, settings_, lastSummary_ ? &*lastSummary_ : nullptr, historyView_->Model()->Index());
}

void TfmMain::RebuildViews() {
    historyView_->RebuildHistory();
    RefreshViews();
    graphView_->RefreshGraph();
    // Points deleted or the archive wiped: the web view shows what is left.
    PublishWeb();
}

void TfmMain::RefreshViews() {
    detailView_->Refresh();
    boardView_->Refresh();
}

void TfmMain::OnFocusedSilo(TSiloBin* bin, TSilos* silo) {
    detailView_->ShowSilo(bin, silo);
    UpdateForecast(silo);
    graphView_->ShowSiloGraph(silo);
}

void TfmMain::RebuildOneBuildingMenu() {
    mnOneBin_->clear();
    const QStringList captions = boardView_->BuildingCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        QAction* item = mnOneBin_->addAction(EscapeCaption(captions[i]));
        item->setObjectName(QStringLiteral("acOneBin%1").arg(i + 1));
        item->setStatusTip(QStringLiteral("Выполнить опрос одного СК"));
        connect(item, &QAction::triggered, this, [this, i] { RunGuarded([this, i] { OneBuildingExchange(i); }); });
    }
    AssignAccelerators(mnOneBin_);
    // The buildings' own context menus came with them.
    for (QMenu* menu : boardView_->findChildren<QMenu*>()) AssignAccelerators(menu);
}

void TfmMain::OpenLayoutFile() {
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть конфигурацию"),
                                                      QString::fromStdString(options_.ProgramDir), kLayoutFilter);
    if (name.isEmpty()) return;
    settings_.LayoutFile = name.toStdString();
    BuildBoard();
    RebuildViews();
}

void TfmMain::SaveLayoutAs() {
    const std::string name = AskSaveName(this, QStringLiteral("Сохранить конфигурацию"), options_.ProgramDir,
                                         kLayoutFilter, QStringLiteral("xml"));
    if (name.empty()) return;
    settings_.LayoutFile = name;
    PostRedLines(SaveLayout(*board_, name).redLines);
    SetCaptionFile(name);
}

void TfmMain::OpenDataFile() {
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть данные"),
                                                      QString::fromStdString(options_.ProgramDir), kDataFilter);
    if (name.isEmpty()) return;
    settings_.DataFile = name.toStdString();
    LoadData();
}

void TfmMain::SaveDataAs() {
    const std::string name = AskSaveName(this, QStringLiteral("Сохранить данные как"), options_.ProgramDir,
                                         kDataFilter, QStringLiteral("dxml"));
    // The data file in force stays what it was.
    if (!name.empty()) SaveData(name);
}

// "Очистить архив": every measurement of the board's silos goes, after the
// operator confirmed it (No is the default answer). The data file on disk is
// kept aside under a dated name before the first save that would replace it
// with the emptied archive, so a slip of the hand costs no history.
void TfmMain::ClearArchive() {
    const std::vector<TSilos*> silos = board_->BoardSilos();
    int64_t points = 0;
    for (const TSilos* silo : silos)
        for (const auto& sensor : silo->Sensors()) points += sensor->PointCount();
    const QString question = QStringLiteral("Удалить все измерения из архива? Это действие нельзя отменить.\n\n"
                                            "Будет удалено измерений: %1.")
                                 .arg(QLocale().toString(static_cast<qlonglong>(points)));
    if (!DestructiveQuestion(this, question)) return;
    silotherm::ClearArchive(silos);
    keepBeforeSave_ = true;
    MarkDataChanged();
    RebuildViews();
}

// "Установка конфигурации...": the board goes (its layout saved), the dialog
// edits the counts; confirmed, the plant is built anew. Either way the board
// is built again and the data file read.
void TfmMain::EditHardConfig() {
    // The poll on the board now is the one it shows again afterwards.
    const std::optional<int64_t> shown = historyView_->ShownPoll();
    FreeBoard();
    PlantSettings plant = PlantSettingsOf(*plant_);
    int buildings = settings_.SiloBuildings;
    bool accepted = false;
    {
        TfmHardCfg dialog(plant, buildings, this);
        DialogPlacement place(dialog, &ini_, "TfmHardCfg");
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted) dialog.Store(plant, buildings);
    }
    if (accepted) {
        settings_.SiloBuildings = buildings;
        settings_.Plant = plant;
        RebuildPlant(plant);
    }
    RebuildDetailRows();
    BuildBoard();
    LoadData(shown);
    graphView_->ApplyGraphSettings(plant_->SensorsPerSilos());
}

}  // namespace silotherm
