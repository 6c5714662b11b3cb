// TfmMain: the plant model, the board and the two files of the plant (the
// layout and the data file), and the views that show them.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <utility>

#include "app/mainwindow.h"
#include "app/panels.h"
#include "common/msgline.h"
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
    detailView_->ShowSilo(nullptr, nullptr);
    graphView_->ShowSiloGraph(nullptr);
    historyView_->SetPlant(nullptr, nullptr);
}

void TfmMain::RebuildPlant(const PlantSettings& plant) {
    loader_->Wait();
    saver_->Wait();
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
        SaveLayout(*board_, path);
        SetCaptionFile(path);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    detailView_->ShowSilo(nullptr, nullptr);
    graphView_->ShowSiloGraph(nullptr);
    boardView_->Free();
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
        settings_.Unsaved = false;
        // The actions that waited for the data come back now.
        IdleUpdate();
        emit dataLoaded();
        if (std::exchange(scheduledAfterLoad_, false)) ScheduledPollDue();
    });
}

void TfmMain::UpdateLoadProgress() {
    pbLoad_->setValue(static_cast<int>(loader_->Progress() * 100));
}

void TfmMain::SaveData(const std::string& path) {
    saver_->Wait();
    SaveDataFile(*plant_, path);
    settings_.Unsaved = false;
    // The export to the database after a save arrives with the database.
}

void TfmMain::MarkDataChanged() {
    settings_.Unsaved = true;
    ++dataChanges_;
}

void TfmMain::SaveDataInBackground(std::function<void()> then) {
    const uint64_t changes = dataChanges_;
    saver_->Save(SnapshotDataFile(*plant_), dataFile_, [this, changes, then](const std::string& error) {
        // The series retired while the write looked at them go now, unless a
        // poll writes them meanwhile (its end reclaims them then).
        if (!poll_) ReclaimRetiredSeries(*plant_);
        if (!error.empty())
            PostMsgLine(error, msgcolour::kRed);
        else if (dataChanges_ == changes)
            settings_.Unsaved = false;
        // The export to the database after a save arrives with the database.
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

void TfmMain::RebuildViews() {
    historyView_->RebuildHistory();
    RefreshViews();
    graphView_->RefreshGraph();
}

void TfmMain::RefreshViews() {
    detailView_->Refresh();
    boardView_->Refresh();
}

void TfmMain::OnFocusedSilo(TSiloBin* bin, TSilos* silo) {
    detailView_->ShowSilo(bin, silo);
    graphView_->ShowSiloGraph(silo);
}

void TfmMain::RebuildOneBuildingMenu() {
    mnOneBin_->clear();
    const QStringList captions = boardView_->BuildingCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        QAction* item = mnOneBin_->addAction(captions[i]);
        item->setObjectName(QStringLiteral("acOneBin%1").arg(i + 1));
        item->setStatusTip(QStringLiteral("Выполнить опрос одного СК"));
        connect(item, &QAction::triggered, this, [this, i] { RunGuarded([this, i] { OneBuildingExchange(i); }); });
    }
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
    SaveLayout(*board_, name);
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

void TfmMain::ClearArchive() {
    silotherm::ClearArchive(board_->BoardSilos());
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
