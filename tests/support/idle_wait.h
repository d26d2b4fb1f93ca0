// Waiting until the work a test started has all come back, for checks that nothing more happens
// (a late reply dropped, a second request never sent):
//
//   source.searchOnServer("old", ...);     // answered late by the devserver
//   source.searchOnServer("new", ...);
//   ASSERT_TRUE(runUntilIdle());           // both replies are in
//   EXPECT_EQ(source.results().first()->nickname, "new");
#pragma once

// Spins the event loop until nothing is on the global queue (requests, downloads, decoding) and
// nothing is posted to the main queue, then runs Qt's own posted events. Timers on the clock do
// not count. Answers false when still busy after `timeoutMs` of real time.
bool runUntilIdle(int timeoutMs = 5000);
