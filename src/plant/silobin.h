// One silo building (силкорпус) of the silo board: a grid of cells, each
// empty or naming one silo of the plant, with its caption, number, geometry
// and position on the board. The model only; the window draws it.
//
// Cells name a silo by unit index and silo index, never by pointer, so that a
// layout outlives a rebuilt plant: a cell whose indices no longer exist reads
// as empty and is written back empty. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace silotherm {

class THardConfig;
class TSilos;

// One grid cell: -1/-1 is empty.
struct TSilosInfo {
    int32_t Unit = -1;   // position of the unit in the plant's unit list
    int32_t Silos = -1;  // position of the silo within that unit
    bool Empty() const { return Unit < 0 || Silos < 0; }
    bool operator==(const TSilosInfo&) const = default;
};
static_assert(sizeof(TSilosInfo) == 8);

using TSilosInfoArr = std::vector<TSilosInfo>;  // one grid row

// Limits of a building's settings (its dialog and the layout file).
inline constexpr int kMaxBinRows = 255;
inline constexpr int kMaxBinCols = 255;
inline constexpr int kMinColWidth = 50, kMaxColWidth = 1024, kDefaultColWidth = 50;
inline constexpr int kMinIndicatorHeight = 4, kMaxIndicatorHeight = 32, kDefaultIndicatorHeight = 8;
inline constexpr int kDefaultBinLeft = 10, kDefaultBinTop = 0;

// "Силкорпус %d".
std::string DefaultBinCaption(int number);

// Height of a grid row: sensors x indicator height + 2, raised by the sensor
// count until it is at least 18.
int BinRowHeight(int sensorsPerSilos, int indicatorHeight);

class TSiloBin {
public:
    // A new building: the default caption, no rows yet, default geometry.
    TSiloBin(const THardConfig& plant, int number);

    int Number;           // 0..255; part of every silo's technical address
    std::string Caption;  // shown in the frame
    int ColWidth = kDefaultColWidth;                // every column, "BinColW"
    int IndicatorHeight = kDefaultIndicatorHeight;  // one sensor band, "HeighTD"
    int Left = kDefaultBinLeft;  // position in board pixels
    int Top = kDefaultBinTop;
    // When set, every resize asks the board to resolve overlaps.
    bool LayoutActive = false;
    // Silo elements of the layout file this building could not place (their
    // unit, suspension or cell is not there), as XML text: written back
    // after its own silos, so a plant made smaller loses none of them.
    std::vector<std::string> KeptSilos;

    int RowCount() const { return static_cast<int>(cells_.size()); }
    // 0 when there are no rows.
    int ColCount() const { return cells_.empty() ? 0 : static_cast<int>(cells_.front().size()); }
    // The row height of the last Resize (0 before the first).
    int RowHeight() const { return rowHeight_; }
    // The box: columns x column width + 8 wide, rows x row height + 20 high.
    int BoxWidth() const { return ColCount() * ColWidth + 8; }
    int BoxHeight() const { return RowCount() * rowHeight_ + 20; }

    // Empty for a cell outside the grid.
    TSilosInfo Cell(int row, int col) const;
    // None outside the grid, for an empty cell, or when the cell's indices
    // name no unit or no silo of the plant.
    TSilos* SiloAt(int row, int col) const;
    // The cell names the silo (or becomes empty for none, or for a silo not
    // of this plant). Ignored outside the grid.
    void PlaceSilo(int row, int col, const TSilos* silo);
    // "Удалить силос": the silo's own name is discarded (it falls back to
    // the default name) and the cell emptied.
    void DisconnectSilo(int row, int col);

    // rows x cols, each clamped to 1..255; cells that existed keep their
    // content, new ones are empty; the row height follows the indicator
    // height. True when the board should now resolve overlaps (the
    // layout-active flag is set).
    bool Resize(int rows, int cols);
    // No rows at all (as a new building), before a layout fills it.
    void ClearCells() { cells_.clear(); }

    // The selection actions of a row or a column (out of range: nothing).
    void SelectRow(int row, bool selected);
    void SelectColumn(int col, bool selected);
    // Double-click: toggles the mark of the cell's silo; false for an empty cell.
    bool ToggleSelected(int row, int col);

    // Every occupied cell whose silo exists: rows top to bottom, columns left
    // to right.
    void ForEachSilo(const std::function<void(int row, int col, TSilos& silo)>& fn) const;

private:
    const THardConfig& plant_;
    std::vector<TSilosInfoArr> cells_;
    int rowHeight_ = 0;
};

}  // namespace silotherm
