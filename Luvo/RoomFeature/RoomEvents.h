// The news the room's features give one another, and the room's own part of it: one feature posts
// (`context()->events().vote.canvassAsked.post(title)`), and the feature it concerns, or the room for
// what is the room's (its screens, dialogs and bars), subscribes with itself as owner. Features
// never call one another; this is the one way news goes across. The context holds it.
#pragma once

#include "Luvo/RoomFeature/RoomEvent.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class LuvoXMPPGroupObject;
class QWidget;
class ViewController;

// Contest voting.
struct RoomVoteEvents {
    // The vote button went on the stage: the room places it beside the seats strip.
    RoomEvent<QWidget*> voteButtonShown;
    // The share sheet that asks friends to vote in a contest (by its title): the actions show it.
    RoomEvent<const QString&> canvassAsked;
};

// The host's information buttons: what they ask of the room.
struct RoomActionEvents {
    // The bar (and what shows with it) goes, as a share's picture is taken.
    RoomEvent<> barHideAsked;
    // Follow and the live-start notice, through the room's requests (shared with the HD viewer).
    enum class Follow {
        Follow,
        FollowBeforeNotice, // the live-start notice is asked about next, so no toast
        Unfollow,
        Subscribe,
        Unsubscribe,
    };
    RoomEvent<Follow> followAsked;
    // The user changed invisible mode: the room enters again as the user now is.
    RoomEvent<> reenterAsked;
    // The host's groups: the one group's page, or the list of them.
    RoomEvent<const QList<std::shared_ptr<LuvoXMPPGroupObject>>&> groupsAsked;
};

// Gifts: their chat lines and what the panel asks.
struct RoomGiftEvents {
    // The public chat's lines of a given gift and of a lucky star (the whole frame, the gift's icon:
    // the cached file or its address), and of an award: the chat writes them.
    RoomEvent<const QVariantMap&, const QString&> giftLine;
    RoomEvent<const QVariantMap&, const QString&> luckyStarLine;
    RoomEvent<const QVariantMap&> awardLine;
    // A gift list reply came, whatever it changed (the state's list is the one to show): the HD
    // viewer's gift panel.
    RoomEvent<> giftListReplied;
    // A won lucky star takes its lucky bag (by the star's gift id) away: the red packets' view.
    RoomEvent<int> luckyBagTaken;
    // The gift panel closed on a guest's tap: the bar's gift button goes off.
    RoomEvent<> giftPanelClosed;
    // A refused exclusive gift's confirm: the room opens the page of its reason (1..7).
    RoomEvent<int> exclusiveGiftPageAsked;
};

// The chat pages and their tabs.
struct RoomChatEvents {
    // Both chat pages have loaded (once): the room may join.
    RoomEvent<> chatPagesLoaded;
    // The unread private count changed: the private tab's badge.
    RoomEvent<> privateCountChanged;
    // The live-chat mode's one-time usage notice.
    RoomEvent<> liveChatWarningAsked;
    // A link of the web site tapped on a chat page (by event number).
    RoomEvent<int> chatLinkTapped;
    // A history screen to push over the room: the subscriber takes it (nobody listening: none is made).
    RoomEvent<ViewController*> historyPushAsked;
    // Back to the public chat, or on to the private chat as a private line went out (as a tap on
    // its tab).
    RoomEvent<> publicChatAsked;
    RoomEvent<> privateChatAsked;
};

// The people in the room: who entered, and the choices on a user (in the chat pages, the history
// screens, the audience and its menu).
struct RoomAudienceEvents {
    // The public chat's line for a user who entered (the whole frame): the chat writes it.
    RoomEvent<const QVariantMap&> userEnteredLine;
    // The user entered under an anonymous identity: the bar's chat field says so.
    RoomEvent<const QString&> chatPlaceholderAsked;
    // The room's audience count, as each audience frame tells it (the HD viewer's bar shows it).
    RoomEvent<int> audienceCounted;
    // A name tapped on a chat page: the audience's user menu.
    RoomEvent<int, const QString&, bool> userMenuAsked; // user id, nickname, mysterious
    // A gift to the user (the gift panel), a chat with the user, private or not (the chat field and
    // the tabs).
    RoomEvent<int, const QString&> giftToAsked;
    RoomEvent<int, const QString&, bool> chatToAsked;
    // The user menu's chat row: the user becomes the public chat's recipient, the field takes focus.
    RoomEvent<int, const QString&> chatWithAsked;
    // The report sheet for a user.
    RoomEvent<int> reportAsked;
};

// The bottom bar.
struct RoomBarEvents {
    // The gift panel, opened or closed from the bar.
    RoomEvent<bool> giftPanelAsked;
    // The recognizer started over the room, or ended (with an error text, empty for none).
    RoomEvent<> speechStarted;
    RoomEvent<const QString&> speechEnded;
    // A row of a list shown over an anchor was chosen (RoomContext::showList's `listType`, the row).
    RoomEvent<int, int> listRowChosen;
    // Another feature's button in the bar's row (the viewer's sunshine): the bar lays it out.
    RoomEvent<QWidget*> barRowButtonAdded;
};

// Co-hosting: what the co-host feature asks of the room.
struct RoomCoHostEvents {
    // The room's playback starts again: the room's audio alone (the co-host on air hears the room),
    // or its video.
    RoomEvent<bool> replayAsked; // audio only
    // While this user's camera shows, gifts and banners are dropped and the seats strip steps aside.
    RoomEvent<bool> ownCameraShowing;
    // As a tap on the feature-box tab.
    RoomEvent<> featureBoxAsked;
    // The co-host button went on the room at `restingTop`: the room places it beside the seats strip.
    RoomEvent<QWidget*, qreal> connectButtonShown;
    // The queue list: the room puts it above the public chat.
    RoomEvent<QWidget*> queueListShown;
    // The room's alert with one button.
    RoomEvent<const QString&> alertAsked;
    // The user leaves the room (as the back button, without asking again).
    RoomEvent<> leaveAsked;
};

// All of it, by area: `events().gifts.giftLine`, `events().coHost.replayAsked`.
struct RoomEvents {
    RoomVoteEvents vote;
    RoomActionEvents actions;
    RoomGiftEvents gifts;
    RoomChatEvents chat;
    RoomAudienceEvents audience;
    RoomBarEvents bar;
    RoomCoHostEvents coHost;
};
