// Where a window stood between runs: kept in the settings file in a section
// named after the window's class ("TfmSiloBinParam", "TfmSelectSilos",
// "TfmMain"), keys "Left", "Top" and, where asked for, "Width", "Height" and
// "State" (0 normal, 2 maximised). Main thread only, like the IniFile.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>

namespace silotherm {

class IniFile;

struct PlacementParts {
    bool size = false;   // also the width and height (resizable windows)
    bool state = false;  // also whether the window was maximised
};

// Puts the window where the section says; a stored place that no screen
// shows any more is ignored, so the window cannot open out of reach. Call
// before the window is shown.
void RestorePlacement(QWidget& window, const IniFile& ini, std::string_view section,
                      PlacementParts parts = {});
// A window whose section keeps no size (the first start) opens at `share`
// of the available area of its screen, centred on it: a newcomer sees the
// whole of what the window holds. Call before the window is shown.
void FitOnFirstStart(QWidget& window, const IniFile& ini, std::string_view section, double share);
void SavePlacement(const QWidget& window, IniFile& ini, std::string_view section,
                   PlacementParts parts = {});

// A dialog's placement for one use: restored when made (before exec), saved
// when it goes (unless the dialog went first). Without a settings file
// nothing is remembered.
class DialogPlacement {
public:
    DialogPlacement(QWidget& dialog, IniFile* ini, std::string section, PlacementParts parts = {});
    ~DialogPlacement();
    DialogPlacement(const DialogPlacement&) = delete;
    DialogPlacement& operator=(const DialogPlacement&) = delete;

private:
    QPointer<QWidget> dialog_;
    IniFile* ini_;
    std::string section_;
    PlacementParts parts_;
};

}  // namespace silotherm
