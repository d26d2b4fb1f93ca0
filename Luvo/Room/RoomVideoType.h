// The normal room's video types: the stage plays in one, the bar's menu shows and offers them, the HD
// viewer goes back to one of them.
#pragma once

namespace RoomVideoType {

// 0 HD (the full-screen viewer), 1 video, 2 sound only; stored as the user's choice.
inline constexpr int kHD = 0;
inline constexpr int kVideo = 1;
inline constexpr int kAudio = 2;

} // namespace RoomVideoType
