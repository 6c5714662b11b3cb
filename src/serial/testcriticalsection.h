// A re-entrant lock with a 16-bit identifier. Entering and leaving may be
// reported to a diagnostic viewer (a hook; nothing is reported without one),
// so that someone chasing a stall can see which thread holds which lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace silotherm {

// Receives (tag * 256 + identifier + 16, thread id) on entering and
// (tag * 256 + identifier, thread id) on leaving. Must not block or take a
// TTestCriticalSection itself.
using TestSectionReporter = std::function<void(uint32_t code, uint64_t threadId)>;

// Installs (or, with an empty function, removes) the diagnostic reporter.
void SetTestSectionReporter(TestSectionReporter reporter);

class TTestCriticalSection {
public:
    explicit TTestCriticalSection(uint16_t id) : id_(id) {}
    TTestCriticalSection(const TTestCriticalSection&) = delete;
    TTestCriticalSection& operator=(const TTestCriticalSection&) = delete;

    uint16_t Id() const { return id_; }

    void Enter(uint16_t tag = 0);
    bool TryEnter(uint16_t tag = 0);
    void Leave(uint16_t tag = 0);

    // BasicLockable, so that std::lock_guard and std::unique_lock work (tag 0).
    void lock() { Enter(0); }
    bool try_lock() { return TryEnter(0); }
    void unlock() { Leave(0); }

private:
    std::recursive_mutex mutex_;
    uint16_t id_;
};

// Holds a TTestCriticalSection with a tag for a scope.
class TTestSectionGuard {
public:
    TTestSectionGuard(TTestCriticalSection& section, uint16_t tag) : section_(section), tag_(tag) {
        section_.Enter(tag_);
    }
    ~TTestSectionGuard() { section_.Leave(tag_); }
    TTestSectionGuard(const TTestSectionGuard&) = delete;
    TTestSectionGuard& operator=(const TTestSectionGuard&) = delete;

private:
    TTestCriticalSection& section_;
    uint16_t tag_;
};

// The process-wide lock (identifier 14) that makes every request/reply
// exchange on the line exclusive within the process.
TTestCriticalSection& GlobalFT3Lock();

}  // namespace silotherm
