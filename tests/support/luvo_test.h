// What every test suite includes: GoogleTest, the platform, and the harness.
//
// Each test runs in a sandbox of its own (LUVO_HOME points to a fresh temporary folder; user
// defaults and the secret store start empty; the network is Wi-Fi; time is real). Suites that
// need time to pass derive their fixture from VirtualClockTest.
#pragma once

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/sandbox.h"
#include "platform/secret_store.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <functional>

// Spins the Qt event loop (main-queue tasks, sockets, real timers) until `done` holds or
// `timeoutMs` of real time have passed; answers `done()`. Never sleeps idle: it wakes for events.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs everything already posted to the main queue (and what that posts in turn), without waiting.
void drainMainQueue();

// The current test's sandbox root (also $LUVO_HOME).
QString sandboxPath();

// A fixture on virtual time: nothing scheduled runs until the test advances the clock.
//
//   TEST_F(HeartbeatTest, BeatsEveryFiveMinutes) {
//       room.open();
//       advance(300'000);
//       EXPECT_EQ(server.frames(10010299), 1);
//   }
class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useVirtualTime(); }
    void TearDown() override { Clock::useRealTime(); }

    // Moves time forward, running every task due on the way in order (see Clock::advance).
    static void advance(qint64 ms) { Clock::advance(ms); }
    static qint64 now() { return Clock::now(); }
};
