// The silo board: the ordered silo buildings of the plan, and the walks every
// part of the program makes over the silos on it. Board order is buildings
// in list order, rows top to bottom, columns left to right, empty cells
// skipped; polls, reports, the history and the database export all follow it.
//
// Main thread only. The board names silos by indices (silobin.h) and is
// rebuilt whenever the plant is.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plant/silobin.h"

namespace silotherm {

class THardConfig;
class TSilos;

class TSiloBoard {
public:
    explicit TSiloBoard(THardConfig& plant) : plant_(plant) {}
    TSiloBoard(const TSiloBoard&) = delete;
    TSiloBoard& operator=(const TSiloBoard&) = delete;

    THardConfig& Plant() const { return plant_; }

    // What the layout file held beyond this board, as XML text, written back
    // by every save (layoutfile.h): building elements beyond the buildings,
    // and sensor elements beyond a placed silo's sensors, by the silo's
    // (unit Addr, suspension No).
    std::vector<std::string> KeptBins;
    std::map<std::pair<int, int>, std::vector<std::string>> KeptSensors;

    // The first step of building the board: `count` new buildings numbered
    // 1, 2, ... with no rows (the layout file fills them next).
    void CreateBins(int count);
    int BinCount() const { return static_cast<int>(bins_.size()); }
    // None out of range.
    TSiloBin* BinAt(int index) const;
    const std::vector<std::unique_ptr<TSiloBin>>& Bins() const { return bins_; }
    void SetLayoutActive(bool active);

    // Pushes buildings down until none overlaps or touches an earlier one:
    // for each building i and each later j, j moves down by the first
    // building's row height while the two boxes overlap or touch. Buildings
    // never move up or sideways. Returns the number of buildings moved.
    int ResolveOverlaps();

    // Every silo on the board in board order; a silo placed twice is given
    // once, at its first place.
    std::vector<TSilos*> BoardSilos() const;
    // The silos on the board with the selected mark, in board order.
    std::vector<TSilos*> SelectedSilos() const;
    bool IsPlaced(const TSilos* silo) const;
    // The silos of unit `unitIndex` that no building holds (the silo picker).
    std::vector<TSilos*> UnplacedSilos(int unitIndex) const;

private:
    THardConfig& plant_;
    std::vector<std::unique_ptr<TSiloBin>> bins_;
};

// Whether two boxes overlap or touch: the sum of their widths is at least
// the width of their union and the sum of their heights at least its height.
bool BoxesOverlapOrTouch(int left1, int top1, int width1, int height1, int left2, int top2,
                         int width2, int height2);

}  // namespace silotherm
