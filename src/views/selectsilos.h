// The silo picker "Выбор силоса" (TfmSelectSilos): every local unit ("МБ %d")
// with its silos that no building holds yet. "Выбрать" or a double-click
// chooses a silo; with a unit (or nothing) focused the dialog stays open.
//
// It remembers the last focused entry in the settings file (section "Tree",
// keys "MB" and "TUR"); after a choice it remembers the next free silo of
// the same unit instead, so that placing a row of silos is one "Выбрать"
// after another.
#pragma once

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace silotherm {

class IniFile;
class TSiloBoard;
class TSilos;

class TfmSelectSilos : public QDialog {
    Q_OBJECT
public:
    // Without a settings file the picker opens on nothing and remembers nothing.
    TfmSelectSilos(const TSiloBoard& board, IniFile* ini, QWidget* parent = nullptr);

    // The chosen silo after "Выбрать"; none otherwise.
    TSilos* ChosenSilo() const { return chosen_; }

    // "Выбрать": accepts when a silo entry is focused.
    void Choose();

    void done(int result) override;

private:
    TSilos* SiloOf(const QTreeWidgetItem* item) const;

    const TSiloBoard& board_;
    IniFile* ini_;
    QTreeWidget* tree_;
    TSilos* chosen_ = nullptr;
};

}  // namespace silotherm
