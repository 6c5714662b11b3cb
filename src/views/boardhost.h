// What the building frames of one board share: the model they draw and
// edit, the settings they paint with, where dialogs remember their places,
// and the main window's answers. The board view owns one; a frame keeps a
// reference for its life. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace silotherm {

class IniFile;
class TSiloBoard;
class TSilos;
struct SeriesSettings;

struct BoardHost {
    TSiloBoard* Board = nullptr;
    const SeriesSettings* Series = nullptr;  // band colours
    // Dialog positions and the picker's last choice; none: nothing is remembered.
    IniFile* Ini = nullptr;
    // True when the current user is an administrator; none: nobody is.
    std::function<bool()> IsAdministrator;
    // "Можно редактировать номера силосов": the silo dialog lets the name
    // and the label change.
    bool NamesEditable = false;
    // The building whose focused cell the operator chose last (a click, the
    // keys, an action on a cell): the detail view and the graph follow it.
    // The program moving the keyboard focus (a page shown again, the pointer
    // entering the board) never changes it. None until the first choice.
    QPointer<QWidget> Chosen;

    // True for a silo with an alarm nobody has acknowledged: its cell gets
    // a dashed black-and-white frame, which reads without colour. None: no
    // silo is marked.
    std::function<bool(const TSilos*)> AlarmMark;
    bool Admin() const { return IsAdministrator && IsAdministrator(); }
};

}  // namespace silotherm
