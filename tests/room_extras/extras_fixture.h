// The room's extra features against the devserver: a room whose server also answers contests,
// songs, fans and the game, with helpers to find what the room pushed and what a toast says.
#pragma once

#include "devserver/areas/vote_handlers.h"
#include "tests/support/room_screen_fixture.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"

class RoomExtrasTest : public RoomScreenFixture {
protected:
    void SetUp() override
    {
        RoomScreenFixture::SetUp();
        extras.install(dev());
    }

    // The screen on top of the room's stack, as T (nullptr when it is something else).
    template <class T>
    T* top(VideoChatViewController* room) const
    {
        NavigationController* nav = room->navigationController();
        return nav ? qobject_cast<T*>(nav->topViewController()) : nullptr;
    }

    // The toast showing in the window, empty when none shows.
    QString toastText() const
    {
        auto* hud = qobject_cast<ProgressHUD*>(viewWithTag(window, ToastView::kTag));
        return hud && !isViewHidden(hud) ? hud->detailsLabelText() : QString();
    }

    // Taps the feature box's entry titled `title` (its text key).
    static void tapFeatureBoxEntry(VideoChatViewController* room, const char* title)
    {
        for (JyBadgeBtn* entry : room->magicPannel()->btnArray())
            if (entry->titleForState() == localizedString(QString::fromUtf8(title))) {
                entry->sendActionsForControlEvents(ControlEvent::TouchUpInside);
                return;
            }
        ADD_FAILURE() << "no feature box entry " << title;
    }

    static QString noticeText(LuvoNoticeView* notice)
    {
        auto* label = notice ? qobject_cast<Label*>(viewWithTag(notice, LuvoNoticeView::kPlainTextTag)) : nullptr;
        return label ? label->text() : QString();
    }

    luvo::devserver::RoomExtrasService extras;
};
