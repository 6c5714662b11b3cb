// A port opened for each test on the simulator's line, sending under a lock
// folder of the test's own. A fixture with a plant of its own passes the
// simulator's options to the constructor.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "porttest.h"
#include "serial/commport.h"
#include "sim_harness.h"

namespace silotherm {

class SimPortTest : public ::testing::Test {
protected:
    SimPortTest() = default;
    explicit SimPortTest(Ft3SimProcess::Options options) : sim(std::move(options)) {}

    void SetUp() override { ASSERT_TRUE(testutil::OpenPort(port, sim.LinkPath())); }
    void TearDown() override { port.SetEnable(false); }

    testutil::ScopedSendLockDir lockDir;
    Ft3SimProcess sim;
    TCommPort port;
};

}  // namespace silotherm
