// The discover tab, the second tab's root: the three newest short videos (the hot shots), then the
// rows and the grid of entries to the other discovery screens: news, forecast, nearby hosts, the
// mall, rankings, star levels, games, families and contests. Three entries carry a mark for
// something new (unread news, new contests, a changed game list), read from the counters in user
// defaults that the shell refreshes from the server each time the tab is about to appear, and
// redrawn on kUserNewsChangeNotification. In review mode the mall, game and contest cells are
// hidden and no new mark is shown.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <QPointer>
#include <QVariantList>

class LuvoDiscoverViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr int kHotShotCount = 3;
    static constexpr int kActionStarLevel = 11;
    static constexpr int kActionRanking = 12;
    static constexpr int kActionFamily = 13;
    static constexpr int kActionCompetition = 14;

    explicit LuvoDiscoverViewController(QObject* parent = nullptr);
    ~LuvoDiscoverViewController() override;

    // The user opened the game entry: the new game list is now the seen one (once, while marked).
    void openGameEntry();

    void requestHotShots();
    void updateHotShotView();
    // Brings the three marks in line with user defaults.
    void updateNewsAndMatchBadge();

    ScrollView* scrollView() const { return scrollView_; }
    QWidget* dynamicView() const { return dynamicView_; }
    QWidget* newMatchTagView() const { return newMatchTagView_; }
    QWidget* newGameTagView() const { return newGameTagView_; }
    const QVariantList& newsList() const { return newsList_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    Button* rowButton(const QString& name, const QString& titleKey, const QRectF& frame, QWidget* parent,
                      void (LuvoDiscoverViewController::*handler)());
    void layoutGrid(bool reviewing);
    // The "new_tag" picture with its right edge at x 292 and its top at `top`.
    ImageView* newTagView(qreal top);
    // Adds the mark when `add` and there is none, removes it when `remove`.
    void showNewTag(QPointer<ImageView>& mark, bool add, bool remove, qreal top, const QString& name);
    void push(ViewController* controller);

    void onClickedHotShots();
    void onClickedBtnNews();
    void onClickedForecast();
    void onClickedAroundPeople();
    void onClickedship();
    void onClickedRanking();
    void onClickedStarLevel();
    void onClickedGame();
    void onClickedFamilyList();
    void onClickedCompetitionArea();

    QPointer<ScrollView> scrollView_;
    QPointer<Label> hotshot_;
    QPointer<Button> hotshotBtn_;
    QPointer<ImageView> images_[kHotShotCount];
    QPointer<Button> btnNews_, forecast_, aroundPeople_;
    QPointer<QWidget> array_;
    QPointer<Button> shop_, ranking_, starLevel_, game_, family_, competition_;
    QPointer<QWidget> dynamicView_;
    QPointer<ImageView> newMatchTagView_;
    QPointer<ImageView> newGameTagView_;
    QVariantList newsList_;
    QString pathPrefix_;
    bool requsting_ = false;
};
