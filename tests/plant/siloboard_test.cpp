/*
 * Tests the silo board. TSiloBin is one building's grid of cells; each cell holds unit and silo
 * indices into a THardConfig, and SiloAt resolves them against that plant. TSiloBoard owns the
 * numbered bins and walks them in order for the board's silos, the selection, the unplaced silos
 * and overlap resolution. Out-of-range coordinates give no silo and are ignored when placing. Box
 * sizes derive from the sensors per silo, and ResolveOverlaps moves later buildings down only.
 */
#include "plant/siloboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plant/hardconfig.h"

using namespace silotherm;

namespace {

std::vector<std::string> Names(const std::vector<TSilos*>& silos) {
    std::vector<std::string> out;
    // Unnamed silos display as unit-silo counted from 1, so unit 1, silo 3 reads "2-4".
    for (const TSilos* s : silos) out.push_back(s->DisplayName());
    return out;
}

}  // namespace

TEST(SiloBin, NewBuildingAndItsCells) {
    THardConfig plant(3, 4, 6);
    TSiloBin bin(plant, 7);
    EXPECT_EQ(bin.Number, 7);
    EXPECT_EQ(bin.Caption, "Силкорпус 7");
    EXPECT_EQ(bin.RowCount(), 0);
    EXPECT_EQ(bin.ColCount(), 0);
    EXPECT_FALSE(bin.LayoutActive);
    EXPECT_EQ(bin.SiloAt(0, 0), nullptr);

    bin.Resize(2, 3);
    TSilos* silo = plant.UnitAt(2)->SilosAt(1);
    bin.PlaceSilo(1, 2, silo);
    // The cell keeps indices, not a pointer: unit 2, silo 1.
    EXPECT_EQ(bin.Cell(1, 2), (TSilosInfo{2, 1}));
    EXPECT_EQ(bin.SiloAt(1, 2), silo);
    EXPECT_TRUE(bin.Cell(0, 0).Empty());
    // Out of range: none, and placing there changes nothing.
    for (auto [r, c] : {std::pair{-1, 0}, {2, 0}, {0, 3}, {0, -1}}) {
        EXPECT_EQ(bin.SiloAt(r, c), nullptr);
        bin.PlaceSilo(r, c, silo);
    }
    // A silo of another plant empties the cell.
    THardConfig other(3, 4, 6);
    bin.PlaceSilo(1, 2, other.UnitAt(2)->SilosAt(1));
    // PlaceSilo stores a silo only if it belongs to this bin's plant; any other silo clears the
    // cell.
    EXPECT_TRUE(bin.Cell(1, 2).Empty());
    bin.PlaceSilo(1, 2, silo);
    bin.PlaceSilo(1, 2, nullptr);
    EXPECT_TRUE(bin.Cell(1, 2).Empty());
}

// A layout made for a larger plant names silos that no longer exist: they
// read as empty cells.
TEST(SiloBin, CellsOfAPlantMadeSmaller) {
    auto big = std::make_unique<THardConfig>(4, 6, 2);
    TSiloBin old(*big, 1);
    old.Resize(1, 3);
    old.PlaceSilo(0, 0, big->UnitAt(3)->SilosAt(0));
    old.PlaceSilo(0, 1, big->UnitAt(1)->SilosAt(5));
    old.PlaceSilo(0, 2, big->UnitAt(1)->SilosAt(2));
    THardConfig small(2, 4, 2);
    TSiloBin bin(small, 1);
    bin.Resize(1, 3);
    for (int c = 0; c < 3; ++c) {
        // Copy the indices as a rebuilt board would keep them.
        const TSilosInfo cell = old.Cell(0, c);
        // Unit 3 does not exist in the two-unit plant, so that cell is skipped. Unit 1 exists but
        // has no silo 5, and that cell also ends up empty.
        if (TMB* unit = small.UnitAt(cell.Unit)) bin.PlaceSilo(0, c, unit->SilosAt(cell.Silos));
    }
    EXPECT_EQ(bin.SiloAt(0, 0), nullptr);
    EXPECT_EQ(bin.SiloAt(0, 1), nullptr);
    EXPECT_EQ(bin.SiloAt(0, 2), small.UnitAt(1)->SilosAt(2));
}

TEST(SiloBin, ResizeKeepsCellsThatStillExist) {
    THardConfig plant(2, 12, 6);
    TSiloBin bin(plant, 1);
    bin.Resize(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) bin.PlaceSilo(r, c, plant.UnitAt(0)->SilosAt(r * 4 + c));
    // From 3x4 to 2x6: row 2 is dropped, the cells of rows 0-1 and columns 0-3 keep their silos,
    // and the new columns 4-5 start empty.
    bin.Resize(2, 6);
    ASSERT_EQ(bin.RowCount(), 2);
    ASSERT_EQ(bin.ColCount(), 6);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(bin.SiloAt(r, c), plant.UnitAt(0)->SilosAt(r * 4 + c));
        for (int c = 4; c < 6; ++c) EXPECT_TRUE(bin.Cell(r, c).Empty());
    }
    EXPECT_EQ(bin.RowHeight(), 50);  // 6 sensors x 8 + 2
    // Width is columns times the row height plus 8 (6 x 50 + 8 = 308); height is rows times the
    // row height plus 20 (2 x 50 + 20 = 120).
    EXPECT_EQ(bin.BoxWidth(), 6 * 50 + 8);
    EXPECT_EQ(bin.BoxHeight(), 2 * 50 + 20);
    // Sizes are clamped to 1..255.
    bin.Resize(0, 1000);
    EXPECT_EQ(bin.RowCount(), 1);
    EXPECT_EQ(bin.ColCount(), 255);
    // A resize asks for overlap resolution only on an active layout.
    EXPECT_FALSE(bin.Resize(1, 1));
    bin.LayoutActive = true;
    EXPECT_TRUE(bin.Resize(1, 1));
}

TEST(SiloBin, RowHeightRule) {
    struct Case {
        int sensors, indicator, height;
    };
    // 1 x 8 + 2 = 10 -> 11 ... 18; 2 x 4 + 2 = 10 -> 12 ... 18; 6 x 8 + 2 = 50.
    const Case cases[] = {{1, 8, 18}, {2, 4, 18}, {6, 8, 50}, {3, 4, 20}, {5, 4, 22}, {12, 32, 386}};
    // 6 x 8, 5 x 4 and 12 x 32 give exactly sensors x indicator + 2, while the smaller products
    // come out higher: 3 x 4 + 2 = 14 yields 20.
    for (const auto& c : cases)
        EXPECT_EQ(BinRowHeight(c.sensors, c.indicator), c.height) << c.sensors << "x" << c.indicator;
}

TEST(SiloBin, DisconnectAndSelection) {
    THardConfig plant(1, 6, 2);
    TSiloBin bin(plant, 1);
    bin.Resize(2, 3);
    for (int i = 0; i < 6; ++i) bin.PlaceSilo(i / 3, i % 3, plant.UnitAt(0)->SilosAt(i));
    bin.PlaceSilo(1, 1, nullptr);
    // Silo 4 sat at (1, 1) and is now gone, so the row selects silos 3 and 5, and column 2 selects
    // silos 2 and 5. The flag lives on the silo, not on the cell.
    bin.SelectRow(1, true);
    bin.SelectColumn(2, true);
    std::vector<bool> selected;
    for (int i = 0; i < 6; ++i) selected.push_back(plant.UnitAt(0)->SilosAt(i)->Selected);
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true, false, true}));
    bin.SelectColumn(2, false);
    EXPECT_FALSE(plant.UnitAt(0)->SilosAt(2)->Selected);
    // ToggleSelected reports whether the cell held a silo to toggle.
    EXPECT_TRUE(bin.ToggleSelected(0, 0));
    EXPECT_TRUE(plant.UnitAt(0)->SilosAt(0)->Selected);
    EXPECT_FALSE(bin.ToggleSelected(1, 1));  // empty cell

    TSilos* silo = plant.UnitAt(0)->SilosAt(1);
    silo->SilosName = "Северный";
    bin.DisconnectSilo(0, 1);
    EXPECT_TRUE(bin.Cell(0, 1).Empty());
    // Disconnecting also drops the name: DisplayName falls back to "1-2".
    EXPECT_EQ(silo->DisplayName(), "1-2");
}

TEST(SiloBoard, BoardOrderSelectionAndThePicker) {
    THardConfig plant(2, 4, 1);
    TSiloBoard board(plant);
    board.CreateBins(2);
    ASSERT_EQ(board.BinCount(), 2);
    // Bins are numbered from 1, and an index past the count gives no bin.
    EXPECT_EQ(board.BinAt(1)->Number, 2);
    EXPECT_EQ(board.BinAt(2), nullptr);
    TSiloBin& a = *board.BinAt(0);
    TSiloBin& b = *board.BinAt(1);
    a.Resize(2, 2);
    b.Resize(1, 3);
    a.PlaceSilo(1, 0, plant.UnitAt(0)->SilosAt(0));
    a.PlaceSilo(0, 1, plant.UnitAt(1)->SilosAt(3));
    b.PlaceSilo(0, 2, plant.UnitAt(0)->SilosAt(2));
    b.PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(0));  // placed twice: walked once
    // The walk goes bin by bin, row by row, left to right: a gives 2-4 and 1-1; b gives 1-1 again,
    // which is skipped, and then 1-3.
    EXPECT_EQ(Names(board.BoardSilos()), (std::vector<std::string>{"2-4", "1-1", "1-3"}));

    plant.UnitAt(0)->SilosAt(2)->Selected = true;
    plant.UnitAt(1)->SilosAt(3)->Selected = true;
    plant.UnitAt(1)->SilosAt(0)->Selected = true;  // selected but not on the board
    EXPECT_EQ(Names(board.SelectedSilos()), (std::vector<std::string>{"2-4", "1-3"}));

    EXPECT_TRUE(board.IsPlaced(plant.UnitAt(1)->SilosAt(3)));
    EXPECT_FALSE(board.IsPlaced(plant.UnitAt(1)->SilosAt(2)));
    // Unit 0's silos not placed anywhere, in silo order; a unit index past the plant gives an
    // empty list.
    EXPECT_EQ(Names(board.UnplacedSilos(0)), (std::vector<std::string>{"1-2", "1-4"}));
    EXPECT_EQ(Names(board.UnplacedSilos(1)), (std::vector<std::string>{"2-1", "2-2", "2-3"}));
    EXPECT_TRUE(board.UnplacedSilos(2).empty());
}

TEST(SiloBoard, OverlapsPushLaterBuildingsDown) {
    EXPECT_TRUE(BoxesOverlapOrTouch(0, 0, 10, 10, 10, 0, 10, 10));   // edges touch
    // Boxes are given as left, top, width and height: the first spans 0..10, so a box at 10
    // touches it and one at 11 is clear.
    EXPECT_FALSE(BoxesOverlapOrTouch(0, 0, 10, 10, 11, 0, 10, 10));
    EXPECT_TRUE(BoxesOverlapOrTouch(0, 0, 10, 10, 5, 5, 2, 2));      // inside

    THardConfig plant(1, 4, 6);
    TSiloBoard board(plant);
    board.CreateBins(3);
    for (int i = 0; i < 3; ++i) board.BinAt(i)->Resize(1, 2);  // 108 x 70, rows of 50
    TSiloBin& a = *board.BinAt(0);
    TSiloBin& b = *board.BinAt(1);
    TSiloBin& c = *board.BinAt(2);
    a.Left = 10;
    a.Top = 0;
    b.Left = 10 + a.BoxWidth();  // touching a's right edge
    b.Top = 0;
    c.Left = 500;  // far away
    c.Top = 0;
    // The count is the number of buildings moved: only b touches a, and c is far away.
    EXPECT_EQ(board.ResolveOverlaps(), 1);
    // b moves down in steps of the row height (50) until it no longer touches a.
    EXPECT_EQ(b.Top, 100);
    // At Top 50, b's rows 50..120 still overlap a's 0..70; at 100 they are clear. Left is never
    // changed.
    EXPECT_EQ(b.Left, 10 + a.BoxWidth());
    EXPECT_EQ(c.Top, 0);
    EXPECT_EQ(board.ResolveOverlaps(), 0);
    // Buildings never move up: one below stays.
    b.Top = 300;
    EXPECT_EQ(board.ResolveOverlaps(), 0);
    EXPECT_EQ(b.Top, 300);
}
