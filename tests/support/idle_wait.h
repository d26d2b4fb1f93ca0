// Waiting until the work a test started has all come back, for checks that nothing more happens
// (a late reply dropped, a second request never sent):
//
//   source.searchOnServer("old", ...);     // answered late by the devserver
//   source.searchOnServer("new", ...);
//   ASSERT_TRUE(runUntilIdle());           // both replies are in
//   EXPECT_EQ(source.results().first()->nickname, "new");
//
// and until workers that pace themselves on the clock are asleep on it, before each advance:
//
//   for (qint64 waited = 0; !banner() && waited < 30'000; waited += 100) {
//       ASSERT_TRUE(runUntilWorkersAsleep({&player.bannerQueue()}));
//       advance(100);
//   }
#pragma once

#include <initializer_list>

class OperationQueue;

// Spins the event loop until nothing is on the global queue (requests, downloads, decoding) and
// nothing is posted to the main queue, then runs Qt's own posted events. Timers on the clock do
// not count. Answers false when still busy after `timeoutMs` of real time.
bool runUntilIdle(int timeoutMs = 5000);

// Spins the event loop (running what the workers post to the main queue) until the operation of
// each serial queue in `queues` that is running, if any, is asleep on the clock (WorkerSleep): the
// moment to advance the clock, so that no wait of theirs is left behind. Answers false when a
// worker is still awake after `timeoutMs` of real time (a loaded machine is slow to wake them).
bool runUntilWorkersAsleep(std::initializer_list<const OperationQueue*> queues, int timeoutMs = 20'000);
