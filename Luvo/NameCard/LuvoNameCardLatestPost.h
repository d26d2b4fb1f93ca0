// The card's view of the shown user's latest post: the news feed's post view (mode 0, no
// rewarding) at the given width and the height that view computes for the post.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include <memory>

class LuvoNewsPostActions;
class QWidget;

// A new post view sized for `news`, its taps going to `actions`, or nullptr when there is none to show.
QWidget* makeLatestPostView(const std::shared_ptr<UserNewsInfo>& news, int width, LuvoNewsPostActions* actions);
// Refreshes a view made by makeLatestPostView with the post's counts and content.
void updateLatestPostView(QWidget* view, const std::shared_ptr<UserNewsInfo>& news);
