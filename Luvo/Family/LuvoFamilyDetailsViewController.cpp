#include "Luvo/Family/LuvoFamilyDetailsViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/Family/FamilyActorListCell.h"
#include "Luvo/Family/LuvoFamilyHonorViewController.h"
#include "Luvo/Family/LuvoFamilyLeadersViewController.h"
#include "Luvo/Family/LuvoFamilyRankingViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/NewMain/home/HomeListTools.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/view.h"

namespace {

constexpr qreal kZuZhangLableFontSize = 12;
constexpr int kZuZhangLableGrey = 129;
constexpr qreal kZuZhang2LableFontSize = 12;
constexpr int kZuZhang2LableGrey = 129;
constexpr qreal kHeadingFontSize = 14;
constexpr int kHeadingGrey = 71;
constexpr qreal kButtonTitleFontSize = 15;
const QColor kBannerBackBackground(96, 150, 200);
constexpr QRectF kHeadingFrame(10, 6, 200, 20);
constexpr QRectF kEmptyImageViewFrame(106, 316, 107, 65);

constexpr qreal kBannerHeight = 115;
constexpr qreal kLeaderStripTop = 138;
constexpr qreal kLeaderStripHeight = 56;
constexpr qreal kRankViewHeight = 44;
constexpr qreal kActorViewHeight = 30;
constexpr qreal kLeaderFirstX = 25;
constexpr qreal kDeputyFirstX = 100;
constexpr qreal kDeputyStep = 51;

Label* headerLabel(const QRectF& frame, qreal fontSize, int grey)
{
    auto* label = new Label(frame);
    label->setFont(systemFontOfSize(fontSize));
    label->setTextColor(QColor(grey, grey, grey));
    setViewBackgroundColor(label, Qt::transparent);
    return label;
}

Button* entryButton(const QRectF& frame, const QString& name, const QString& title)
{
    auto* button = new Button(frame);
    button->setObjectName(name);
    button->setTitleForState(title);
    button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
    button->setTitleColorForState(LuvoPalette::kDarkText);
    return button;
}

} // namespace

LuvoFamilyDetailsViewController::LuvoFamilyDetailsViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

LuvoFamilyDetailsViewController::~LuvoFamilyDetailsViewController()
{
    if (topInfoView_)
        topInfoView_->stopTimer();
}

void LuvoFamilyDetailsViewController::setFamilyId(int familyId)
{
    familyId_ = familyId;
    delete source_;
    source_ = new LuvoFamilyHomeDataSource(familyId, this);
}

void LuvoFamilyDetailsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    if (!source_)
        setFamilyId(familyId_);
    setTitle(localizedString(QStringLiteral("Family Home Page")));
    setViewBackgroundColor(view(), Qt::white);
    buildHeader();
    const QRectF bounds = viewBounds(view());
    tableView_ = new TableView(bounds);
    setAutoresizingMask(tableView_, kAutoresizingFlexibleSize);
    tableView_->setObjectName(QStringLiteral("familyHomeTableView"));
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(view(), tableView_);
    settingBorder();
    myUserId_ = currentUserCredentials().userId;
    requestFamilyInfo();
}

void LuvoFamilyDetailsViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    const int userId = currentUserCredentials().userId;
    if (familyLoaded_ && userId != myUserId_) {
        myUserId_ = userId;
        requestMyFamilyInfo();
    }
}

void LuvoFamilyDetailsViewController::buildHeader()
{
    topView_ = new View(QRectF(0, 0, kHeaderWidth, 0));
    topView_->setObjectName(QStringLiteral("topView"));
    setViewBackgroundColor(topView_, Qt::white);
    auto* bannerBack = new View(QRectF(0, 0, kHeaderWidth, kBannerHeight));
    setViewBackgroundColor(bannerBack, kBannerBackBackground);
    addSubview(topView_, bannerBack);
    zuZhangLable_ =
        headerLabel(QRectF(kLeaderFirstX, kBannerHeight + 3, 60, 18), kZuZhangLableFontSize, kZuZhangLableGrey);
    zuZhangLable_->setText(localizedString(QStringLiteral("族长")));
    addSubview(topView_, zuZhangLable_);
    zuZhang2Lable_ =
        headerLabel(QRectF(kDeputyFirstX, kBannerHeight + 3, 80, 18), kZuZhang2LableFontSize, kZuZhang2LableGrey);
    zuZhang2Lable_->setText(localizedString(QStringLiteral("副族长")));
    addSubview(topView_, zuZhang2Lable_);
    leaderScrollView_ = new ScrollView(QRectF(-1, kLeaderStripTop, kHeaderWidth + 2, kLeaderStripHeight));
    leaderScrollView_->setObjectName(QStringLiteral("leaderScrollView"));
    leaderScrollView_->setContentSize(QSizeF(kHeaderWidth, kLeaderStripHeight));
    addSubview(topView_, leaderScrollView_);

    const qreal rankTop = kLeaderStripTop + kLeaderStripHeight + 10;
    rankView_ = new View(QRectF(-1, rankTop, kHeaderWidth + 2, kRankViewHeight));
    addSubview(topView_, rankView_);
    Button* rank = entryButton(QRectF(0, 0, kHeaderWidth / 2, kRankViewHeight), QStringLiteral("rankButton"),
                               localizedString(QStringLiteral("Family Ranking")));
    rank->addTarget(this, [this](Button*) { onRankBtnClicked(); });
    addSubview(rankView_, rank);
    Button* honor = entryButton(QRectF(kHeaderWidth / 2, 0, kHeaderWidth / 2, kRankViewHeight),
                                QStringLiteral("honorButton"), localizedString(QStringLiteral("家族荣誉")));
    honor->addTarget(this, [this](Button*) { onHonorBtnClicked(); });
    addSubview(rankView_, honor);
    rankLineView_ = new View(QRectF(kHeaderWidth / 2, 8, 1, kRankViewHeight - 16));
    addSubview(rankView_, rankLineView_);

    // The medal panel joins the header only for members.
    medalPanel_ = new LuvoFamilyMedalPanel(QRectF(0, 0, kHeaderWidth, LuvoFamilyMedalPanel::kHeight));
    medalPanel_->setParent(view());
    setViewHidden(medalPanel_, true);
    medalPanel_->onBuy = [this] { onMedalBuyBtnClicked(); };

    actorView_ = new View(QRectF(0, rankTop + kRankViewHeight + 10, kHeaderWidth, kActorViewHeight));
    Label* heading = headerLabel(kHeadingFrame, kHeadingFontSize, kHeadingGrey);
    heading->setText(localizedString(QStringLiteral("Family Actors")));
    addSubview(actorView_, heading);
    actorLineView_ = new View(QRectF(0, kActorViewHeight - 1, kHeaderWidth, 1));
    addSubview(actorView_, actorLineView_);
    addSubview(topView_, actorView_);
    QRectF top = viewFrame(topView_);
    top.setHeight(viewFrame(actorView_).bottom());
    setViewFrame(topView_, top);
    topViewBaseHeight_ = top.height();
}

void LuvoFamilyDetailsViewController::settingBorder()
{
    for (QWidget* bordered : {static_cast<QWidget*>(leaderScrollView_.data()), static_cast<QWidget*>(rankView_.data()),
                              static_cast<QWidget*>(medalPanel_.data())}) {
        ViewLayer::of(bordered)->setBorderWidth(LuvoPalette::kHairlineWidth);
        ViewLayer::of(bordered)->setBorderColor(LuvoPalette::kHairline);
    }
    for (View* line : {rankLineView_.data(), actorLineView_.data()}) {
        QRectF frame = viewFrame(line);
        if (line == rankLineView_)
            frame.setWidth(LuvoPalette::kHairlineWidth);
        else
            frame.setHeight(LuvoPalette::kHairlineWidth);
        setViewFrame(line, frame);
        setViewBackgroundColor(line, LuvoPalette::kHairline);
    }
}

// --- The family record and its hosts -----------------------------------------------------------

void LuvoFamilyDetailsViewController::requestFamilyInfo()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestFamilyInfo([this](LuvoRequest::Ending ended) {
        hideLoadingView();
        if (!ended.ok) {
            if (!ended.tokenRefused) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        familyLoaded_ = true;
        initTopInfoView();
        initLeadersScrollView();
        requestMyFamilyInfo();
        requestFamilyActorsArray();
        tableView_->reloadData();
    });
}

void LuvoFamilyDetailsViewController::initTopInfoView()
{
    if (topInfoView_)
        return;
    auto* banner = new FamilyTopInfoView(QRectF(0, 0, kHeaderWidth, kBannerHeight));
    banner->setObjectName(QStringLiteral("topInfoView"));
    banner->setFamilyInfo(source_->familyInfo());
    banner->setScrollViewContent();
    addSubview(topView_, banner);
    topInfoView_ = banner;
}

QList<Button*> LuvoFamilyDetailsViewController::leaderButtons() const
{
    QList<Button*> buttons;
    if (!leaderScrollView_)
        return buttons;
    for (QWidget* child : subviews(leaderScrollView_)) {
        if (auto* button = qobject_cast<Button*>(child))
            buttons << button;
    }
    return buttons;
}

void LuvoFamilyDetailsViewController::initLeadersScrollView()
{
    const QList<std::shared_ptr<FamilyMemberInfo>> leaders =
        LuvoFamilyHomeDataSource::leadersOf(*source_->familyInfo());
    if (leaders.isEmpty())
        return;
    qreal x = kLeaderFirstX;
    for (int i = 0; i < leaders.size(); ++i) {
        auto* button = new Button(QRectF(x, 7, kLeaderSize, kLeaderSize));
        button->setObjectName(QStringLiteral("leader%1").arg(i));
        ViewLayer::of(button)->setCornerRadius(5);
        ViewLayer::of(button)->setMasksToBounds(true);
        WebImage::setImageWithURL(button, leaders.at(i)->portraitUrl,
                                  Image::imageNamed(QStringLiteral("right_head_bg")));
        button->addTarget(this, [this](Button*) { onLeadersBtnClicked(); });
        addSubview(leaderScrollView_, button);
        x = i == 0 ? kDeputyFirstX : x + kDeputyStep;
    }
    // The strip scrolls once the next avatar would start past the screen's edge.
    if (x > kHeaderWidth)
        leaderScrollView_->setContentSize(QSizeF(x, kLeaderStripHeight));
}

void LuvoFamilyDetailsViewController::requestFamilyActorsArray()
{
    if (source_->isLoadingActors() || !LuvoTools::checkNetworkConnection())
        return;
    const bool more = !source_->actors().isEmpty();
    if (more)
        tableView_->setTableFooterView(makeLoadingFooter(viewBounds(tableView_).width()));
    else
        showLoadingView(localizedString(QStringLiteral("正在加载...")));
    source_->requestActorsPage([this](LuvoRequest::Ending ended) {
        hideLoadingView();
        tableView_->setTableFooterView(nullptr);
        if (!ended.ok) {
            if (!ended.tokenRefused) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
            return;
        }
        if (!source_->actors().isEmpty()) {
            tableView_->reloadData();
        } else if (!emptyImageView_) {
            emptyImageView_ = new ImageView(kEmptyImageViewFrame);
            emptyImageView_->setObjectName(QStringLiteral("family_expression"));
            emptyImageView_->setImage(Image::imageNamed(QStringLiteral("family_expression")));
            addSubview(tableView_, emptyImageView_);
        }
    });
}

void LuvoFamilyDetailsViewController::onLeadersBtnClicked()
{
    auto* leaders = new LuvoFamilyLeadersViewController;
    leaders->setLeadersArray(LuvoFamilyHomeDataSource::leadersOf(*source_->familyInfo()));
    showViewControllerAnimated(leaders, true);
}

void LuvoFamilyDetailsViewController::onRankBtnClicked()
{
    auto* ranking = new LuvoFamilyRankingViewController;
    ranking->setFamilyId(source_->familyInfo()->familyId);
    showViewControllerAnimated(ranking, true);
}

void LuvoFamilyDetailsViewController::onHonorBtnClicked()
{
    auto* honor = new LuvoFamilyHonorViewController;
    honor->setHonorInfo(source_->familyInfo()->honorInfo);
    showViewControllerAnimated(honor, true);
}

void LuvoFamilyDetailsViewController::onActorBtnClicked(Button* sender)
{
    auto* tile = qobject_cast<JyButton*>(sender);
    const std::shared_ptr<UserRoomInfo> room = tile ? recordCast<UserRoomInfo>(tile->userData()) : nullptr;
    if (!room || !context().app)
        return;
    context().app->enterVideoChatRoomWithExtraInfo(room->roomId, {{QStringLiteral("roomMode"), room->roomMode}});
}

// --- Table ---------------------------------------------------------------------------------------

int LuvoFamilyDetailsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return int((source_->actors().size() + 2) / 3) + 1;
}

qreal LuvoFamilyDetailsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& indexPath)
{
    if (indexPath.row > 0)
        return FamilyActorListCell::kRowHeight;
    qreal height = topViewBaseHeight_;
    if (familyMedal() && isMember())
        height += viewFrame(medalPanel_).height() + 10;
    // The header's views show only inside its bounds.
    if (topView_ && viewFrame(topView_).height() != height) {
        QRectF top = viewFrame(topView_);
        top.setHeight(height);
        setViewFrame(topView_, top);
    }
    return height;
}

TableViewCell* LuvoFamilyDetailsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                               const IndexPath& indexPath)
{
    if (indexPath.row == 0) {
        if (!headerCell_) {
            auto* cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("topCell"));
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
            setViewBackgroundColor(cell, Qt::transparent);
            addSubview(cell->contentView(), topView_);
            headerCell_ = cell;
        }
        return headerCell_;
    }
    auto* cell = static_cast<FamilyActorListCell*>(
        tableView->dequeueReusableCellWithIdentifier(FamilyActorListCell::kReuseIdentifier));
    if (!cell) {
        cell = new FamilyActorListCell;
        for (int i = 0; i < 3; ++i)
            cell->button(i)->addTarget(this, [this](Button* sender) { onActorBtnClicked(sender); });
    }
    cell->setActors(source_->actors(), indexPath.row);
    return cell;
}

void LuvoFamilyDetailsViewController::tableViewWillDisplayCellForRowAtIndexPath(TableView* tableView, TableViewCell*,
                                                                                const IndexPath& indexPath)
{
    if (source_->hasMoreActors() && tableView->numberOfRowsInSection(0) - indexPath.row <= 1)
        requestFamilyActorsArray();
}
