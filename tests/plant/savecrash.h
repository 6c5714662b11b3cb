// Kills a process in the middle of SaveDataFile at random moments and checks
// that the file on disk is every time either the old or the new file, whole.
// Shared by the test (a few dozen rounds on a small file) and the stress
// program in bench/plant (as many rounds as asked, on a larger file).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "testutil.h"

namespace savecrash {

struct Outcome {
    int oldFile = 0;     // the kill came before the rename
    int newFile = 0;     // the save had finished
    int failures = 0;    // neither, or not loadable: must stay 0
    std::string firstFailure;
    double saveMs = 0;   // one save, measured beforehand
};

// A plant whose every sensor holds `points` hourly points; `shift` makes
// two plants' values differ.
inline void Fill(silotherm::THardConfig& plant, int points, double shift) {
    using namespace silotherm;
    const SeriesSettings s;
    const TDateTime start = EncodeDate(2025, 1, 1);
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& tit : silo->Sensors())
                for (int h = 0; h < points; ++h) {
                    tit->ClearReadings();
                    tit->AddArchiveReading(shift + h % 40 * 0.25 + tit->No, start + h / 24.0, true, s);
                    tit->StorePoint(start + h / 24.0, s);
                }
}

inline Outcome Run(const std::string& dir, int rounds, int units, int points, unsigned seed) {
    using namespace silotherm;
    Outcome out;
    THardConfig a(units, 2, 3), b(units, 2, 3);
    Fill(a, points, 10);
    Fill(b, points, 20);
    SaveDataFile(a, dir + "/a.dxml");
    SaveDataFile(b, dir + "/b.dxml");
    const std::string textA = testutil::ReadFile(dir + "/a.dxml");
    const std::string textB = testutil::ReadFile(dir + "/b.dxml");
    const std::string target = dir + "/d.dxml";

    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) SaveDataFile(i % 2 ? a : b, target);
    out.saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 3;
    SaveDataFile(a, target);

    std::mt19937 rng(seed);
    // From before the save starts to a little after it usually ends.
    std::uniform_int_distribution<long> delayUs(0, static_cast<long>(out.saveMs * 1300) + 50);
    auto fail = [&](const std::string& why) {
        if (out.failures++ == 0) out.firstFailure = why;
    };
    for (int round = 0; round < rounds; ++round) {
        const std::string before = testutil::ReadFile(target);
        const bool wasA = before == textA;
        int ready[2];
        if (::pipe(ready) != 0) {
            fail("pipe");
            break;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            const char go = 1;
            if (::write(ready[1], &go, 1) != 1) ::_exit(2);
            try {
                SaveDataFile(wasA ? b : a, target);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char go = 0;
        const bool started = ::read(ready[0], &go, 1) == 1;
        ::close(ready[0]);
        const long us = delayUs(rng);
        const timespec pause{us / 1000000, (us % 1000000) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!started) fail("the child did not start");
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            fail("the save failed in round " + std::to_string(round));

        const std::string after = testutil::ReadFile(target);
        if (after == before) {
            ++out.oldFile;
        } else if (after == (wasA ? textB : textA)) {
            ++out.newFile;
        } else {
            fail("round " + std::to_string(round) + ": the file is neither the old nor the new one (" +
                 std::to_string(after.size()) + " bytes)");
            continue;
        }
        THardConfig check(units, 2, 3);
        const DataLoadResult r = LoadDataFile(check, target, SeriesSettings(), {false, false});
        if (!r.Whole() || r.points != int64_t{units} * 2 * 3 * points)
            fail("round " + std::to_string(round) + ": " + r.error);
    }
    return out;
}

}  // namespace savecrash
