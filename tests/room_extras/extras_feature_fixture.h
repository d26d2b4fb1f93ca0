// The extras feature on its own: attached to a fake room context over the devserver's room hub,
// whose server also answers songs, fans and contests; no room screen, no browser. Helpers find the
// screen on top of the room's stack and the toast that shows.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/roomMore/RoomExtras.h"

#include "devserver/areas/vote_handlers.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "tests/support/room_feature_test.h"

class ExtrasFeatureTest : public RoomFeatureTest<RoomExtras> {
protected:
    void SetUp() override
    {
        RoomFeatureTest::SetUp();
        extras.install(server->server());
    }

    // Opens the slots in the window, attaches the feature and joins the room.
    void attach()
    {
        room->state().nickName = QStringLiteral("小鹿"); // the host's name, as the room's entry keeps it
        openScreen(room->screen());
        feature = std::make_unique<RoomExtras>();
        feature->attach(*room);
        room->join();
        waitFor([&] { return room->isConnected(); });
    }

    // The screen on top of the room's stack, as T (nullptr when it is something else).
    template <class T>
    T* top() const
    {
        NavigationController* nav = room->screen()->navigationController();
        return nav ? qobject_cast<T*>(nav->topViewController()) : nullptr;
    }

    // The toast showing in the window, empty when none shows.
    QString toastText() const
    {
        auto* hud = qobject_cast<ProgressHUD*>(viewWithTag(window, ToastView::kTag));
        return hud && !isViewHidden(hud) ? hud->detailsLabelText() : QString();
    }

    static QString noticeText(LuvoNoticeView* notice)
    {
        auto* label = notice ? qobject_cast<Label*>(viewWithTag(notice, LuvoNoticeView::kPlainTextTag)) : nullptr;
        return label ? label->text() : QString();
    }

    luvo::devserver::RoomExtrasService extras;
};
