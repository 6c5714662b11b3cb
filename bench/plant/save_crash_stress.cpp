// Stress of the crash-safe save: a child process is killed at random moments
// of SaveDataFile, round after round, on a larger file than the test uses;
// every time the file must be the old or the new one, whole.
//
//   save_crash_stress [ROUNDS [UNITS [POINTS [SEED]]]]    (default 1000 12 2000 1)
//
// Exit code 0 when every round passed.
#include <cstdio>
#include <cstdlib>

#include "savecrash.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int units = argc > 2 ? std::atoi(argv[2]) : 12;
    const int points = argc > 3 ? std::atoi(argv[3]) : 2000;
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 1;
    testutil::TempDir dir;
    const savecrash::Outcome out = savecrash::Run(dir.path(), rounds, units, points, seed);
    std::printf("rounds %d: old file %d, new file %d, failures %d; one save %.1f ms (%d sensors x %d points)\n",
                rounds, out.oldFile, out.newFile, out.failures, out.saveMs, units * 6, points);
    if (out.failures) std::printf("first failure: %s\n", out.firstFailure.c_str());
    return out.failures == 0 && out.oldFile + out.newFile == rounds ? 0 : 1;
}
