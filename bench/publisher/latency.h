// Glass-to-glass latency of our publisher beside ffmpeg's, both read by our player.
#pragma once

// Runs both sides for `seconds` each and prints a table; 0 when both were measured.
int RunLatency(double seconds);
