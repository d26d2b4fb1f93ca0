// Contest voting as a room feature. When the host's record arrives it asks for the host's contests
// and, when there are any, puts the vote button (its contest picture) on the stage; a viewer's button
// goes after 30 s unless its panel is open. The panel lists the contests, one row each with the
// host's votes and rank: a vote updates the row, a row with no votes left (and every row in the
// user's own broadcast) canvasses instead, and "View Details" opens the contest.
#pragma once

#include "Luvo/RoomFeature/RoomFeature.h"

#include "platform/clock.h"

#include <QList>
#include <QPointer>

#include <memory>

class Button;
class CompetitionPlayerInfo;

class RoomVote : public RoomFeature {
    Q_OBJECT
public:
    static constexpr int kButtonTag = 50001; // the stage button's tag
    static constexpr qint64 kHideButtonMs = 30'000;

    using RoomFeature::RoomFeature;

    // The stage button and the feature box's entry (which has no sender).
    void open(Button* sender = nullptr);
    void refreshPanel();
    void closePanel();
    void hideButton();
    void leave() override;

    QWidget* panel() const { return panel_; }
    const QList<std::shared_ptr<CompetitionPlayerInfo>>& contests() const { return contests_; }
    // The toast for a vote the server refused with `tagCode`.
    static QString failureText(int tagCode);

protected:
    void didAttach() override;

private:
    QWidget* stage() const;
    bool isBroadcasting() const { return context() && context()->state().liveChatMode; }
    void requestPlayerInfo();
    void scheduleHideButton();
    void showPanel();
    void onCloseClicked();
    void onVoteClicked(Button* sender);
    void onDetailsClicked(Button* sender);

    QPointer<QWidget> panel_;
    QList<std::shared_ptr<CompetitionPlayerInfo>> contests_;
    bool hideButtonAfterPanel_ = false;
    TaskHandle hideButtonTask_;
};
