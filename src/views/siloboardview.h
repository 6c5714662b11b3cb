// The silo board as the main window hosts it (TSiloBoardView): the
// background panel with one frame per building in a scroll area.
//
// The main window builds the model first (TSiloBoard::CreateBins from
// "Силкорпусов", LoadLayout), then Build; before the plant or the board is
// rebuilt (the configuration dialog) and at shutdown it saves the layout
// (SaveLayout) and calls Free. Free destroys the frames at once: never call
// it from a slot connected to a frame's own signal.
//
// Overlaps are resolved once in Build and afterwards whenever a frame asks
// (a resize with the layout-active flag set), through a queued call, so a
// frame never re-stacks the board from inside its own handler. The wheel
// scrolls the board by the wheel's delta in pixels.
//
// Main thread only.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <functional>

#include "plant/silobin.h"
#include "plant/silos.h"
#include "views/boardhost.h"

namespace silotherm {

class IniFile;
class TBinPanel;
class TfrSiLoBin;
class TSiloBoard;
struct SeriesSettings;

class TSiloBoardView : public QScrollArea {
    Q_OBJECT
public:
    explicit TSiloBoardView(QWidget* parent = nullptr);
    ~TSiloBoardView() override;

    // The main window's callbacks and options; they hold across rebuilds.
    void SetAdministratorCheck(std::function<bool()> isAdministrator);
    // Which silos carry the mark of an unacknowledged alarm (boardhost.h);
    // call Refresh when the answer changes.
    void SetAlarmMark(std::function<bool(const TSilos*)> marked);
    // "Можно редактировать номера силосов" (acEdit).
    void SetNamesEditable(bool editable);
    bool NamesEditable() const { return host_.NamesEditable; }

    // A frame per building of `board` in board order, every building's
    // layout-active flag set, overlaps resolved once. The board, the settings
    // and the settings file must outlive the frames (until Free or the next
    // Build). `ini` keeps the dialogs' places and the picker's choice; none:
    // nothing is remembered.
    void Build(TSiloBoard& board, const SeriesSettings& series, IniFile* ini);
    // Destroys the frames (the caller saves the layout first).
    void Free();
    // Repaints every building (after a settings change or a new shown poll).
    void Refresh();

    bool Built() const { return host_.Board != nullptr; }
    int BuildingCount() const;
    TfrSiLoBin* Frame(int index) const;
    // For the submenu "Обмен для одного СК": one caption per building, in
    // board order; the index is the building's index in the TSiloBoard.
    QStringList BuildingCaptions() const;

    // The building whose grid last had a focus change, and its focused silo.
    TSiloBin* FocusedBin() const;
    TSilos* FocusedSilo() const;
    // The silo in the cell the operator chose last (none before a choice, or
    // when that cell is empty).
    TSilos* ChosenSilo() const;
    // Chooses the cell that holds `silo` for the operator (its building
    // takes the keyboard focus when shown). False when no building holds it.
    bool ChooseSilo(const TSilos* silo);

    TBinPanel* Panel() const { return panel_; }

public slots:
    // Pushes down every building that overlaps or touches an earlier one
    // (also what the main window does on a re-stack request).
    void Restack();

signals:
    // After every focus change in a building's grid (silo none for an empty
    // cell): the detail view and the graph follow it.
    void focusedSiloChanged(silotherm::TSiloBin* bin, silotherm::TSilos* silo);
    // The buildings were re-stacked.
    void restacked();
    // Something the layout file keeps changed.
    void layoutChanged();
    // Buildings were built, freed or renamed: rebuild "Обмен для одного СК".
    void buildingsChanged();

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitPanel();

    TBinPanel* panel_;
    BoardHost host_;
    QPointer<TfrSiLoBin> current_;
};

}  // namespace silotherm
