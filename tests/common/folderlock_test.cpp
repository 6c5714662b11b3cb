#include "common/folderlock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/fileio.h"
#include "testutil.h"

using namespace silotherm;
using namespace std::chrono_literals;

namespace {

// The busy error of a second Acquire, or an empty message when it succeeded.
std::string BusyMessage(const std::string& folder, std::chrono::milliseconds wait, int* pid = nullptr) {
    try {
        FolderLock again = FolderLock::Acquire(folder, wait);
    } catch (const EFolderBusy& e) {
        if (pid) *pid = e.HolderPid();
        return e.what();
    }
    return "";
}

}  // namespace

// One holder at a time, in this process or another; the holder is named;
// the lock goes with its holder, also with a killed one.
TEST(FolderLock, OneHolderAtATimeNamedInTheMessage) {
    testutil::TempDir dir;
    {
        FolderLock lock = FolderLock::Acquire(dir.path());
        EXPECT_TRUE(lock.Held());
        int pid = 0;
        EXPECT_EQ(BusyMessage(dir.path(), 0ms, &pid),
                  "Папка программы \"" + dir.path() + "\" занята: в ней работает другая программа (процесс " +
                      std::to_string(::getpid()) + ")");
        EXPECT_EQ(pid, ::getpid());
        FolderLock moved = std::move(lock);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(BusyMessage(dir.path(), 0ms).empty());
    }
    EXPECT_TRUE(BusyMessage(dir.path(), 0ms).empty());

    // Another process holds it until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderLock held = FolderLock::Acquire(dir.path());
        (void)!::write(ready[1], "1", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int holder = 0;
    EXPECT_NE(BusyMessage(dir.path(), 0ms, &holder).find("(процесс " + std::to_string(child) + ")"),
              std::string::npos);
    EXPECT_EQ(holder, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(BusyMessage(dir.path(), 0ms).empty());

    // No folder: a file error, not a busy folder.
    EXPECT_THROW(FolderLock::Acquire(dir.file("gone")), EFileError);
}

// A waiting Acquire takes the lock as soon as it is let go, and gives up
// no sooner than its wait.
TEST(FolderLock, WaitEndsWhenTheHolderLetsGoOrAtItsLimit) {
    testutil::TempDir dir;
    auto t0 = std::chrono::steady_clock::now();
    {
        FolderLock lock = FolderLock::Acquire(dir.path());
        EXPECT_FALSE(BusyMessage(dir.path(), 300ms).empty());
        const long long waited = testutil::MsSince(t0);
        EXPECT_GE(waited, 300);
        EXPECT_LT(waited, 10000);

        std::thread letGo([&lock] {
            std::this_thread::sleep_for(200ms);
            lock.Release();
        });
        t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(BusyMessage(dir.path(), 20000ms).empty());
        EXPECT_LT(testutil::MsSince(t0), 10000);
        letGo.join();
    }

    // Taking the lock clears what killed saves left (of processes gone).
    const std::string stale = dir.file("baza.dxml.tmp-" + std::to_string((1 << 22) + 1) + "-00000000");
    std::ofstream(stale) << "half a file";
    const FolderLock lock = FolderLock::Acquire(dir.path());
    ASSERT_EQ(lock.StaleFilesRemoved().size(), 1u);
    EXPECT_EQ(lock.StaleFilesRemoved()[0], stale);
}
