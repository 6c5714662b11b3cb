#include "savecrash.h"

#include <gtest/gtest.h>

// The save writes beside the file and renames over it: a process killed at
// any moment of SaveDataFile leaves the old file or the new one, whole. (The
// stress program bench/plant/save_crash_stress runs many more rounds.)
TEST(DataFileSave, KilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
    testutil::TempDir dir;
    const savecrash::Outcome out = savecrash::Run(dir.path(), 60, 2, 400, 20250301);
    EXPECT_EQ(out.failures, 0) << out.firstFailure;
    EXPECT_EQ(out.oldFile + out.newFile, 60);
    // Both outcomes happen, or the kills did not land inside the save.
    EXPECT_GT(out.oldFile, 0);
    EXPECT_GT(out.newFile, 0);
    RecordProperty("save_ms", std::to_string(out.saveMs));
}
