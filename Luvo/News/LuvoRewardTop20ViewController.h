// "捧场TOP20": the 20 biggest rewarders of one post, ranks 1 to 3 with medals. The table stays
// hidden until the list has arrived.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantList>

class ImageView;
class Label;

// One rewarder: rank (medal or number), avatar, nickname, wealth level and the reward count.
class RewardTOP20Cell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 60;

    explicit RewardTOP20Cell(const QString& reuseIdentifier);
    // `index`: the row (rank - 1); `prefix` goes directly before the avatar's path.
    void setNumberPrefixInfo(int index, const QString& prefix, const QVariantMap& info);

    ImageView* imgNumber() const { return imgNumber_; }
    Label* lblNumber() const { return lblNumber_; }
    Label* lblNickName() const { return lblNickName_; }
    Label* lblRewardCount() const { return lblRewardCount_; }
    ImageView* imgRewardIcon() const { return imgRewardIcon_; }

private:
    ImageView* imgNumber_ = nullptr;
    Label* lblNumber_ = nullptr;
    ImageView* headIcon_ = nullptr;
    Label* lblNickName_ = nullptr;
    ImageView* richImageView_ = nullptr;
    ImageView* imgRewardIcon_ = nullptr;
    Label* lblRewardCount_ = nullptr;
};

class LuvoRewardTop20ViewController : public LuvoBaseViewController,
                                      public TableViewDataSource,
                                      public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 20;
    static inline const QString kReuseIdentifier = QStringLiteral("LuvoRewardTop20ViewControllerCell");

    explicit LuvoRewardTop20ViewController(int newsId, QObject* parent = nullptr);

    void viewDidLoad() override;
    void rewardRewardUserList();

    TableView* tableView() const { return tableView_; }
    const QVariantList& rewardUserList() const { return rewardUserList_; }

    int tableViewNumberOfRowsInSection(TableView* tableView, int section) override;
    qreal tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) override { return RewardTOP20Cell::kHeight; }
    TableViewCell* tableViewCellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    QPointer<TableView> tableView_;
    QVariantList rewardUserList_;
    QString pathPrefix_;
    const int newsID_;
};
