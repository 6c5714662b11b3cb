/*
 * Keeps the optional reporter in a shared pointer that is swapped under a mutex and copied out for
 * each report. A report therefore runs outside the mutex, and a reporter replaced meanwhile stays
 * alive until its call ends. Enter and TryEnter report after taking the lock and Leave before
 * releasing it, so the reports of one section follow the order of its holders.
 */
#include "serial/testcriticalsection.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace silotherm {

namespace {

std::mutex g_reporterMutex;
std::shared_ptr<const TestSectionReporter> g_reporter;

std::shared_ptr<const TestSectionReporter> CurrentReporter() {
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    return g_reporter;
}

void Report(uint32_t code) {
    // The thread id is the kernel's (gettid), not std::thread::id.
    if (auto reporter = CurrentReporter())
        (*reporter)(code, static_cast<uint64_t>(::syscall(SYS_gettid)));
}

}  // namespace

void SetTestSectionReporter(TestSectionReporter reporter) {
    auto next = reporter ? std::make_shared<const TestSectionReporter>(std::move(reporter))
                         : std::shared_ptr<const TestSectionReporter>();
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    g_reporter = std::move(next);
}

void TTestCriticalSection::Enter(uint16_t tag) {
    mutex_.lock();
    // For GlobalFT3Lock (14) with tag 3: 3 * 256 + 14 + 16 = 798 on entering, 782 on leaving.
    Report(static_cast<uint32_t>(tag) * 256 + id_ + 16);
}

bool TTestCriticalSection::TryEnter(uint16_t tag) {
    if (!mutex_.try_lock()) return false;
    Report(static_cast<uint32_t>(tag) * 256 + id_ + 16);
    return true;
}

void TTestCriticalSection::Leave(uint16_t tag) {
    Report(static_cast<uint32_t>(tag) * 256 + id_);
    mutex_.unlock();
}

TTestCriticalSection& GlobalFT3Lock() {
    static TTestCriticalSection lock(14);
    return lock;
}

}  // namespace silotherm
