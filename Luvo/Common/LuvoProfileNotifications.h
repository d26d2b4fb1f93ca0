// Notifications about users' profiles that screens of several folders post and observe.
#pragma once

// Posted when the logged-in user has left a family (no object, no user information); the profile
// card drops the family medal from the logged-in user's card.
inline constexpr char kUserMedalUpdatedNotification[] = "kUserMedalUpdatedNotification";
