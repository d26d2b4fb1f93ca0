// Whether the queues of platform/dispatch.h have gone quiet: nothing queued or running on the
// global queue and no task posted by Dispatch::main waiting for the main thread. Read on the main
// thread, where nothing else posts to the main queue meanwhile. Only tests ask it (to wait until
// the work they started has all come back), so it stays out of dispatch.h, which most files include.
#pragma once

bool dispatchQueuesIdle();
