/*
 * Keeps a building's grid as unit and silo index pairs into the plant, and turns them into silos
 * through the plant on every read. A cell whose indices no longer exist therefore reads as empty.
 * PlaceSilo turns a silo back into indices, and Resize copies the shared corner of the old grid
 * into a new one. The selection methods and ForEachSilo all resolve cells through SiloAt.
 */
#include "plant/silobin.h"

#include <algorithm>

#include "plant/hardconfig.h"

namespace silotherm {

std::string DefaultBinCaption(int number) { return "Силкорпус " + std::to_string(number); }

// Clamping the sensor count to 1 makes the loop always grow h. Example: 3 sensors at height 4 give
// 14, then 17, then 20; 2 sensors at height 8 give 18 unchanged.
int BinRowHeight(int sensorsPerSilos, int indicatorHeight) {
    const int sensors = std::max(sensorsPerSilos, 1);
    int h = sensors * indicatorHeight + 2;
    while (h < 18) h += sensors;
    return h;
}

TSiloBin::TSiloBin(const THardConfig& plant, int number)
    : Number(number), Caption(DefaultBinCaption(number)), plant_(plant) {}

TSilosInfo TSiloBin::Cell(int row, int col) const {
    // Also covers a grid with no rows, where ColCount is 0.
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return {};
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

TSilos* TSiloBin::SiloAt(int row, int col) const {
    const TSilosInfo cell = Cell(row, col);
    if (cell.Empty()) return nullptr;
    TMB* unit = plant_.UnitAt(cell.Unit);
    return unit ? unit->SilosAt(cell.Silos) : nullptr;
}

void TSiloBin::PlaceSilo(int row, int col, const TSilos* silo) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) return;
    TSilosInfo cell;
    if (silo) {
        // Positions in the plant's lists, found by identity: a silo of
        // another plant leaves the cell empty.
        const int unit = silo->Owner ? plant_.FindUnit(silo->Owner->Addr) : -1;
        const TMB* mb = unit >= 0 ? plant_.UnitAt(unit) : nullptr;
        const int index = mb ? mb->FindSilos(silo->No) : -1;
        // FindSilos looks up by number, so a different silo object with the same number fails the
        // pointer comparison and the cell stays empty.
        if (index >= 0 && mb->SilosAt(index) == silo) {
            cell.Unit = unit;
            cell.Silos = index;
        }
    }
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = cell;
}

void TSiloBin::DisconnectSilo(int row, int col) {
    // The name must be cleared before the cell is emptied, because after that SiloAt no longer
    // finds the silo.
    if (TSilos* silo = SiloAt(row, col)) silo->SilosName.clear();
    PlaceSilo(row, col, nullptr);
}

bool TSiloBin::Resize(int rows, int cols) {
    rows = std::clamp(rows, 1, kMaxBinRows);
    cols = std::clamp(cols, 1, kMaxBinCols);
    // The new grid is built whole, with every row holding cols cells, because ColCount reads only
    // the first row.
    std::vector<TSilosInfoArr> next(static_cast<size_t>(rows), TSilosInfoArr(static_cast<size_t>(cols)));
    for (int r = 0; r < std::min(rows, RowCount()); ++r)
        for (int c = 0; c < std::min(cols, ColCount()); ++c)
            next[static_cast<size_t>(r)][static_cast<size_t>(c)] =
                cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
    cells_ = std::move(next);
    // Recomputed on every resize from the current sensor count and IndicatorHeight, so a changed
    // indicator height shows only after the next Resize.
    rowHeight_ = BinRowHeight(plant_.SensorsPerSilos(), IndicatorHeight);
    return LayoutActive;
}

void TSiloBin::SelectRow(int row, bool selected) {
    for (int c = 0; c < ColCount(); ++c)
        if (TSilos* s = SiloAt(row, c)) s->Selected = selected;
}

void TSiloBin::SelectColumn(int col, bool selected) {
    for (int r = 0; r < RowCount(); ++r)
        if (TSilos* s = SiloAt(r, col)) s->Selected = selected;
}

bool TSiloBin::ToggleSelected(int row, int col) {
    TSilos* s = SiloAt(row, col);
    if (!s) return false;
    s->Selected = !s->Selected;
    return true;
}

void TSiloBin::ForEachSilo(const std::function<void(int, int, TSilos&)>& fn) const {
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            if (TSilos* s = SiloAt(r, c)) fn(r, c, *s);
}

}  // namespace silotherm
