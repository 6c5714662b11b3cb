// A TCommPort under test: sending locks in a folder of the test's own, the
// port opened on a device path as the main window opens it, and the fixture
// that does both on a pseudo-terminal peer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errors.h"
#include "serial/commport.h"
#include "serial/sendlock.h"
#include "testutil.h"

namespace testutil {

// The send-lock folder is one setting for the whole process: this points it
// at a temporary folder for the guard's lifetime and sets it back to the
// default before the folder is removed, so that a later test in the same
// binary does not send into a folder that is gone. Tests change the setting
// only through this guard, so the default is what was there before.
class ScopedSendLockDir {
public:
    ScopedSendLockDir() { silotherm::SetSendLockDir(dir_.path()); }
    ~ScopedSendLockDir() { silotherm::SetSendLockDir(""); }
    ScopedSendLockDir(const ScopedSendLockDir&) = delete;
    ScopedSendLockDir& operator=(const ScopedSendLockDir&) = delete;

    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

// Opens `port` on `device` with the main window's settings.
inline ::testing::AssertionResult OpenPort(silotherm::TCommPort& port, const std::string& device) {
    port.ApplyMainWindowDefaults();
    port.SetDevicePath(device);
    port.SetEnable(true);
    if (port.Enable()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << device << ": " << port.Status();
}

// The message of the EPortException that `action` raises.
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const silotherm::EPortException& e) {
        return e.what();
    }
    return "<no exception>";
}

// A port opened for each test on the line of `Peer`: a PtyPeer, or a
// controller played on one (anything with ok() and path()).
template <class Peer>
class PortOnPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(OpenPort(port, peer.path()));
    }

    ScopedSendLockDir lockDir;
    Peer peer;
    silotherm::TCommPort port;
};

}  // namespace testutil
