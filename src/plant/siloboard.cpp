/*
 * Owns the buildings in list order and builds every silo walk from each building's ForEachSilo or
 * Cell, so results follow building, row and column order. ResolveOverlaps pushes later buildings
 * down past earlier ones using BoxesOverlapOrTouch. CreateBins destroys all existing buildings, so
 * pointers taken from BinAt or Bins are no longer valid after it.
 */
#include "plant/siloboard.h"

#include <algorithm>
#include <unordered_set>

#include "plant/hardconfig.h"

namespace silotherm {

bool BoxesOverlapOrTouch(int left1, int top1, int width1, int height1, int left2, int top2,
                         int width2, int height2) {
    // 64-bit: positions come from a file.
    auto overlap = [](int64_t a, int64_t aw, int64_t b, int64_t bw) {
        // Touching counts as overlap: a = 0, aw = 10, b = 10, bw = 5 gives a union of 15 and a sum
        // of 15, which is true; b = 11 gives a union of 16, which is false.
        const int64_t unionSize = std::max(a + aw, b + bw) - std::min(a, b);
        return aw + bw >= unionSize;
    };
    return overlap(left1, width1, left2, width2) && overlap(top1, height1, top2, height2);
}

void TSiloBoard::CreateBins(int count) {
    bins_.clear();
    for (int i = 0; i < count; ++i) bins_.push_back(std::make_unique<TSiloBin>(plant_, i + 1));
}

TSiloBin* TSiloBoard::BinAt(int index) const {
    if (index < 0 || index >= BinCount()) return nullptr;
    return bins_[static_cast<size_t>(index)].get();
}

void TSiloBoard::SetLayoutActive(bool active) {
    for (auto& bin : bins_) bin->LayoutActive = active;
}

int TSiloBoard::ResolveOverlaps() {
    if (bins_.empty()) return 0;
    // A building that was never sized has no row height: one pixel then, so
    // that the walk always ends.
    const int step = std::max(bins_.front()->RowHeight(), 1);
    int moved = 0;
    for (size_t i = 0; i < bins_.size(); ++i) {
        const TSiloBin& a = *bins_[i];
        for (size_t j = i + 1; j < bins_.size(); ++j) {
            TSiloBin& b = *bins_[j];
            int64_t top = b.Top;
            // top is 64-bit and capped, so the cast back to int cannot overflow; at the cap the
            // loop ends even if the boxes still overlap.
            while (top <= INT32_MAX - step &&
                   BoxesOverlapOrTouch(a.Left, a.Top, a.BoxWidth(), a.BoxHeight(), b.Left,
                                       static_cast<int>(top), b.BoxWidth(), b.BoxHeight()))
                top += step;
            // Counted once for each pair that moved a building, so a building pushed by two
            // earlier ones adds two.
            if (top != b.Top) {
                b.Top = static_cast<int>(top);
                ++moved;
            }
        }
    }
    return moved;
}

std::vector<TSilos*> TSiloBoard::BoardSilos() const {
    std::vector<TSilos*> out;
    std::unordered_set<const TSilos*> seen;
    for (const auto& bin : bins_)
        bin->ForEachSilo([&](int, int, TSilos& s) {
            // Only the first sighting of a silo is kept, so a silo placed twice keeps its earliest
            // board position.
            if (seen.insert(&s).second) out.push_back(&s);
        });
    return out;
}

std::vector<TSilos*> TSiloBoard::SelectedSilos() const {
    std::vector<TSilos*> out = BoardSilos();
    // remove_if keeps the relative order of the remaining silos, so the result stays in board
    // order.
    out.erase(std::remove_if(out.begin(), out.end(), [](const TSilos* s) { return !s->Selected; }),
              out.end());
    return out;
}

bool TSiloBoard::IsPlaced(const TSilos* silo) const {
    for (const auto& bin : bins_)
        for (int r = 0; r < bin->RowCount(); ++r)
            for (int c = 0; c < bin->ColCount(); ++c)
                if (bin->SiloAt(r, c) == silo) return true;
    return false;
}

std::vector<TSilos*> TSiloBoard::UnplacedSilos(int unitIndex) const {
    std::vector<TSilos*> out;
    const TMB* unit = plant_.UnitAt(unitIndex);
    if (!unit) return out;
    // Works from the raw cell indices rather than SiloAt, marking positions within the unit's silo
    // list.
    std::vector<bool> placed(static_cast<size_t>(unit->SilosCount()), false);
    for (const auto& bin : bins_)
        for (int r = 0; r < bin->RowCount(); ++r)
            for (int c = 0; c < bin->ColCount(); ++c) {
                const TSilosInfo cell = bin->Cell(r, c);
                // Stale indices beyond the unit's current silo count are skipped, so they cannot
                // index past placed.
                if (cell.Unit == unitIndex && cell.Silos >= 0 && cell.Silos < unit->SilosCount())
                    placed[static_cast<size_t>(cell.Silos)] = true;
            }
    for (int s = 0; s < unit->SilosCount(); ++s)
        if (!placed[static_cast<size_t>(s)]) out.push_back(unit->SilosAt(s));
    return out;
}

}  // namespace silotherm
