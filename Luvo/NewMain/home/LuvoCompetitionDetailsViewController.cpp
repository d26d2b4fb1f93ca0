#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/NewMain/home/HomeListTools.h"
#include "Luvo/NewMain/home/LuvoCompetitionRankingViewController.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/NewMain/home/LuvoSignUpViewController.h"
#include "Luvo/NewMain/home/ShowResultView.h"

#include "platform/clock.h"
#include "platform/epoch_time.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/navigation_controller.h"

#include <QDateTime>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr qreal kMatchTitleLabelFontSize = 16;
constexpr qreal kViewMoreButtonTitleFontSize = 14;
constexpr qreal kRecentPlayTitleLabelFontSize = 16;
constexpr qreal kRecentPlaySubtitleLabelFontSize = 12;
constexpr qreal kViewRankingButtonTitleFontSize = 14;
constexpr qreal kLabelFontSize = 13;
constexpr qreal kPlayTitleFontSize = 16;
constexpr qreal kButtonTitleFontSize = 16;
constexpr qreal kFontSize = 16;
const QColor kButtonTitle(84, 84, 84);
const QColor kRiseFooterText(224, 224, 224);

const QString kCellIdentifier = QStringLiteral("BindCellIdentifierCompetitionDetails");
constexpr qreal kMargin = 10;
constexpr qreal kWidth = 300;
constexpr qreal kPlayButtonHeight = 40;
constexpr qreal kPlayButtonStep = 41;
constexpr qreal kRiseFooterHeight = 20;

// The folded description's height, remembered the first time any details screen unfolds.
std::optional<qreal>& foldedDetailHeight()
{
    static std::optional<qreal> height;
    return height;
}

void setBorder(QWidget* view)
{
    ViewLayer::of(view)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(view)->setBorderColor(LuvoPalette::kHairline);
}

QString formatTime(double ms, const char* key)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(epochMs(ms));
    return moment.toString(localizedString(QString::fromUtf8(key)));
}

} // namespace

LuvoCompetitionDetailsViewController::LuvoCompetitionDetailsViewController(std::shared_ptr<CompetitionInfo> info,
                                                                           QObject* parent)
    : LuvoBaseViewController(parent), m_CompetitionInfo_(info ? std::move(info) : std::make_shared<CompetitionInfo>())
{}

std::optional<qreal> LuvoCompetitionDetailsViewController::rememberedDetailHeight()
{
    return foldedDetailHeight();
}

QString LuvoCompetitionDetailsViewController::gettingInterval(int seconds)
{
    if (seconds < 61)
        return luvo_tools_detail::fillFormat(QStringLiteral("%d%@"),
                                             {seconds, localizedString(QStringLiteral("seconds"))});
    return luvo_tools_detail::fillFormat(QStringLiteral("%d%@"),
                                         {seconds / 60, localizedString(QStringLiteral("minutes"))});
}

QString LuvoCompetitionDetailsViewController::formatSubTitle(const PlayInfo& play)
{
    // The calendar year of both moments decides (a week-based year would call 30 December next
    // year's), and another year's text names the month.
    const int thisYear = QDateTime::fromMSecsSinceEpoch(Clock::now()).date().year();
    const int endYear = QDateTime::fromMSecsSinceEpoch(epochMs(play.endTime)).date().year();
    const QString end = formatTime(play.endTime, thisYear == endYear ? "M月d日HH:mm" : "YYYY月d日HH:mm");
    if (play.playStat == 2)
        return luvo_tools_detail::localizedFormat("本场比赛已于%@结束", {end});
    return luvo_tools_detail::localizedFormat("排名每%@更新一次，%@截止", {gettingInterval(play.interval), end});
}

void LuvoCompetitionDetailsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("比赛详情")));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    buildViews();
    myUserId_ = currentUserCredentials().userId;
    if (m_CompetitionInfo_->canEnter) {
        if (context().app->isUserLogined())
            reqestWhetherEntered();
        else
            createRightBarButton(false);
    }
    requestPlayList();
}

void LuvoCompetitionDetailsViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    viewWillLayoutSubviews();
}

void LuvoCompetitionDetailsViewController::viewWillLayoutSubviews()
{
    // The screen is built full height and placed under the bar afterwards (a push calls no
    // layout hook, so the appearance lays out too): the scroll view follows, or the content's
    // last points would lie below the screen out of reach.
    setViewFrame(scrollView_, viewBounds(view()));
}

void LuvoCompetitionDetailsViewController::buildViews()
{
    const QRectF bounds = viewBounds(view());
    scrollView_ = new ScrollView(bounds);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    addSubview(view(), scrollView_);
    lblMatchTitle_ = new Label(QRectF(kMargin, 10, kWidth, 24));
    lblMatchTitle_->setObjectName(QStringLiteral("lblMatchTitle"));
    lblMatchTitle_->setFont(boldSystemFontOfSize(kMatchTitleLabelFontSize));
    lblMatchTitle_->setTextColor(LuvoPalette::kDarkText);
    imgMatchBanner_ = new ImageView(QRectF(kMargin, 40, kWidth, 110));
    imgMatchBanner_->setContentMode(ContentMode::ScaleAspectFill);
    ViewLayer::of(imgMatchBanner_)->setMasksToBounds(true);

    buildDescription();
    buildRanking();
    for (QWidget* v : std::initializer_list<QWidget*>{lblMatchTitle_, imgMatchBanner_, webContainer_, tabContainer_})
        addSubview(scrollView_, v);

    btnViewMore_->setTitleForState(localizedString(QStringLiteral("查看更多")));
    btnViewRanking_->setTitleForState(localizedString(QStringLiteral("查看完整排名")));
    for (QWidget* v : std::initializer_list<QWidget*>{webContainer_, tabContainer_, tabView_})
        setBorder(v);
    tabContainer_->setHidden(true);
    scrollView_->setContentSize(QSizeF(bounds.width(), viewFrame(webContainer_).bottom() + 10));
}

// The description (the server's page, folded to a few lines) with its "more" button.
void LuvoCompetitionDetailsViewController::buildDescription()
{
    webContainer_ = new View(QRectF(kMargin, 160, kWidth, 150));
    webContainer_->setObjectName(QStringLiteral("webContainer"));
    setViewBackgroundColor(webContainer_, Qt::white);
    ViewLayer::of(webContainer_)->setMasksToBounds(true);
    webMatchDetail_ = new WebView(nullptr, WebView::Profile::Own);
    webMatchDetail_->setObjectName(QStringLiteral("webMatchDetail"));
    // The description is the server's HTML: no script of it runs.
    webMatchDetail_->engineView()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    webMatchDetail_->setDelegate(this);
    setViewFrame(webMatchDetail_, QRectF(5, 5, kWidth - 10, 150 - 45));
    btnViewMore_ = new Button(QRectF(0, 150 - 36, kWidth, 36));
    btnViewMore_->setObjectName(QStringLiteral("btnViewMore"));
    btnViewMore_->setTitleFont(systemFontOfSize(kViewMoreButtonTitleFontSize));
    btnViewMore_->setTitleColorForState(LuvoPalette::kSecondaryText);
    btnViewMore_->addTarget(this, [this](Button*) { onBtnViewMore(); });
    setBorder(btnViewMore_);
    imgDetailArrow_ = new ImageView(QRectF(kWidth / 2 + 40, 150 - 36 + 12, 12, 8));
    imgDetailArrow_->setImage(Image::imageNamed(QStringLiteral("icon-n")));
    for (QWidget* v : std::initializer_list<QWidget*>{webMatchDetail_, btnViewMore_, imgDetailArrow_})
        addSubview(webContainer_, v);
}

// The latest period's ranking: its title, the refresh button, the rows, the empty picture and the
// button to the whole ranking.
void LuvoCompetitionDetailsViewController::buildRanking()
{
    tabContainer_ = new View(QRectF(kMargin, 320, kWidth, 64));
    tabContainer_->setObjectName(QStringLiteral("tabContainer"));
    setViewBackgroundColor(tabContainer_, Qt::white);
    lblRecentPlayTitle_ = new Label(QRectF(kMargin, 6, kWidth - kMargin - 44, 34));
    lblRecentPlayTitle_->setFont(systemFontOfSize(kRecentPlayTitleLabelFontSize));
    lblRecentPlayTitle_->setTextColor(LuvoPalette::kDarkText);
    lblRecentPlaySubtitle_ = new Label(QRectF(kMargin, 40, kWidth - kMargin, 24));
    lblRecentPlaySubtitle_->setObjectName(QStringLiteral("lblRecentPlaySubtitle"));
    lblRecentPlaySubtitle_->setFont(systemFontOfSize(kRecentPlaySubtitleLabelFontSize));
    lblRecentPlaySubtitle_->setTextColor(LuvoPalette::kSecondaryText);
    btnRefreshRanking_ = new Button(QRectF(kWidth - 44, 0, 44, 40));
    btnRefreshRanking_->setObjectName(QStringLiteral("btnRefreshRanking"));
    btnRefreshRanking_->setTitleForState(QStringLiteral("↻"));
    btnRefreshRanking_->setTitleColorForState(LuvoPalette::kAccent);
    btnRefreshRanking_->addTarget(this, [this](Button*) { onBtnRefreshRanking(); });
    tabView_ = new TableView(QRectF(0, 64, kWidth, 0));
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setScrollEnabled(false);
    tabView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tabView_->setDataSource(this);
    tabView_->setDelegate(this);
    tabView_->setHidden(true);
    imgNoPerson_ = new ImageView(QRectF(0, 64, kWidth, 80));
    imgNoPerson_->setObjectName(QStringLiteral("imgNoPerson"));
    imgNoPerson_->setContentMode(ContentMode::Center);
    imgNoPerson_->setImage(Image::imageNamed(QStringLiteral("right_head_bg")));
    imgNoPerson_->setHidden(true);
    btnViewRanking_ = new Button(QRectF(0, 64, kWidth, 40));
    btnViewRanking_->setObjectName(QStringLiteral("btnViewRanking"));
    btnViewRanking_->setTitleFont(systemFontOfSize(kViewRankingButtonTitleFontSize));
    btnViewRanking_->setTitleColorForState(LuvoPalette::kAccent);
    btnViewRanking_->addTarget(this, [this](Button*) { onBtnViewRanking(); });
    btnViewRanking_->setHidden(true);
    for (QWidget* v : std::initializer_list<QWidget*>{lblRecentPlayTitle_, lblRecentPlaySubtitle_, btnRefreshRanking_,
                                                      tabView_, imgNoPerson_, btnViewRanking_})
        addSubview(tabContainer_, v);
}

// --- Requests -----------------------------------------------------------------------------------

void LuvoCompetitionDetailsViewController::requestPlayList()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestPlayListParam>();
    param->matchId = m_CompetitionInfo_->matchId;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            hideLoadingView();
            m_StartTime_ = jsonDouble(reply.value(QStringLiteral("startTime")));
            m_DeadTime_ = jsonDouble(reply.value(QStringLiteral("deadTime")));
            for (const std::shared_ptr<PlayInfo>& play :
                 recordsOf<PlayInfo>(reply.value(QStringLiteral("playList")).toList())) {
                m_PlayList_ << play;
                if (!m_FirstPlayInfo_)
                    m_FirstPlayInfo_ = play;
            }
            buildUIStep1(reply.value(QStringLiteral("matchTitle")).toString(),
                         reply.value(QStringLiteral("matchBanner")).toString(),
                         reply.value(QStringLiteral("matchDetail")).toString());
            if (m_FirstPlayInfo_)
                requestRankingList();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoCompetitionDetailsViewController::requestRankingList()
{
    if (!m_FirstPlayInfo_ || !LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestPeriodMatchPlayResult>();
    param->start = 0;
    param->offset = kMaxShownRanks;
    param->playId = m_FirstPlayInfo_->playId;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&, const QVariantMap& reply) {
            hideLoadingView();
            resetRankArea();
            const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
            for (const std::shared_ptr<RankInfo>& entry :
                 recordsOf<RankInfo>(reply.value(QStringLiteral("rankList")).toList())) {
                if (m_RankList_.size() >= kMaxShownRanks)
                    break;
                if (!entry->portrait_path_128.isEmpty())
                    entry->portrait_path_128 = LuvoHallDataSource::joinPath(prefix, entry->portrait_path_128);
                m_RankList_ << entry;
            }
            buildUIStep2(reply.value(QStringLiteral("rankTotal")).toInt());
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

void LuvoCompetitionDetailsViewController::reqestWhetherEntered()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    auto param = std::make_shared<HttpRequestUserEnterParam>();
    param->matchId = m_CompetitionInfo_->matchId;
    LuvoRequest::send(this, param, [this](const HttpResponseResult&, const QVariantMap& reply) {
        createRightBarButton(reply.value(QStringLiteral("isEnter")).toInt() == 1);
    });
}

void LuvoCompetitionDetailsViewController::createRightBarButton(bool signedUp)
{
    setRightBarItemAction(localizedString(signedUp ? QStringLiteral("已报名") : QStringLiteral("报名")),
                          [this] { onBtnSignup(); });
    setRightBarItemEnable(!signedUp);
}

void LuvoCompetitionDetailsViewController::viewDidAppear(bool animated)
{
    LuvoBaseViewController::viewDidAppear(animated);
    if (m_bGotoEnrollUI_) {
        m_bGotoEnrollUI_ = false;
        reqestWhetherEntered();
    }
    const int userId = currentUserCredentials().userId;
    if (userId != myUserId_) {
        myUserId_ = userId;
        reqestWhetherEntered();
    }
}

// --- Layout -------------------------------------------------------------------------------------

Label* LuvoCompetitionDetailsViewController::gettingPlayStatLabel(int stat, const QString& title, qreal inset)
{
    auto* label = new Label;
    label->setFont(systemFontOfSize(kLabelFontSize));
    setViewBackgroundColor(label, Qt::transparent);
    if (stat == 0) {
        label->setText(localizedString(QStringLiteral("未开始")));
        label->setTextColor(LuvoPalette::kLightText);
    } else if (stat == 1) {
        label->setText(localizedString(QStringLiteral("进行中")));
        label->setTextColor(LuvoPalette::kAccent);
    } else if (stat == 2) {
        label->setText(localizedString(QStringLiteral("已结束")));
        label->setTextColor(LuvoPalette::kLightText);
    }
    const qreal x = textWidth(title, systemFontOfSize(kPlayTitleFontSize)) + inset + (inset == 0 ? 10 : 0);
    setViewFrame(label, QRectF(x, 2, textWidth(label->text(), label->font()), 38));
    return label;
}

void LuvoCompetitionDetailsViewController::buildUIStep1(const QString& title, const QString& banner,
                                                        const QString& details)
{
    lblMatchTitle_->setText(title);
    WebImage::setImageWithURL(imgMatchBanner_, banner, Image::imageNamed(QStringLiteral("jy_bg")));
    webMatchDetail_->engineView()->setHtml(details, QUrl());
    if (!m_FirstPlayInfo_)
        return;
    tabContainer_->setHidden(false);
    addSubview(lblRecentPlayTitle_, gettingPlayStatLabel(m_FirstPlayInfo_->playStat, m_FirstPlayInfo_->playTitle, 10));
    lblRecentPlayTitle_->setText(m_FirstPlayInfo_->playTitle);
    lblRecentPlaySubtitle_->setText(formatSubTitle(*m_FirstPlayInfo_));
    tabView_->setHidden(true);
    btnViewRanking_->setHidden(true);
    m_nRankAreaHeight_ = 0;
    const qreal top = viewFrame(lblRecentPlaySubtitle_).bottom();
    const qreal width = viewBounds(scrollView_).width() - 2 * kMargin;
    for (int i = 1; i < m_PlayList_.size(); ++i) {
        const PlayInfo& play = *m_PlayList_.at(i);
        auto* button = new Button(QRectF(0, top + kPlayButtonStep * (i - 1), width, kPlayButtonHeight));
        button->setObjectName(QStringLiteral("playButton%1").arg(i));
        button->setTitleFont(systemFontOfSize(kButtonTitleFontSize));
        // Left-aligned: the content is exactly the title, 10 points in.
        button->setContentEdgeInsets({0, 10, 0, width - 10 - textWidth(play.playTitle, systemFontOfSize(kFontSize))});
        setViewTag(button, kFirstPlayButtonTag + i);
        button->setTitleForState(play.playTitle);
        const QSizeF size(width, kPlayButtonHeight);
        button->setBackgroundImageForState(LuvoIconManager::scaleStretchableImageWithControlSize(
            Image::imageNamed(QStringLiteral("list_bg_normal")), size));
        button->setBackgroundImageForState(LuvoIconManager::scaleStretchableImageWithControlSize(
                                               Image::imageNamed(QStringLiteral("list_bg_pressed")), size),
                                           ControlStateHighlighted);
        addSubview(button, gettingPlayStatLabel(play.playStat, play.playTitle, 0));
        if (play.playStat == 0 || play.playStat == 1)
            button->setTitleColorForState(kButtonTitle);
        else if (play.playStat == 2)
            button->setTitleColorForState(LuvoPalette::kLightText);
        auto* arrow = new ImageView(QRectF(width - 22, (kPlayButtonHeight - 20) / 2, 12, 20));
        arrow->setImage(Image::imageNamed(QStringLiteral("arrowhead1-icon")));
        addSubview(button, arrow);
        button->addTarget(this, [this](Button* sender) { onDynamicButtons(sender); });
        addSubview(tabContainer_, button);
    }
    QRectF box = viewFrame(tabContainer_);
    box.setHeight(top + kPlayButtonStep * (m_PlayList_.size() - 1));
    setViewFrame(tabContainer_, box);
    scrollView_->setContentSize(QSizeF(viewBounds(scrollView_).width(), box.bottom() + 10));
}

void LuvoCompetitionDetailsViewController::moveTaggedViews(qreal dy)
{
    for (QWidget* child : tabContainer_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (viewTag(child) > kFirstPlayButtonTag - 1)
            setViewFrame(child, viewFrame(child).translated(0, dy));
    QRectF box = viewFrame(tabContainer_);
    box.setHeight(box.height() + dy);
    setViewFrame(tabContainer_, box);
    scrollView_->setContentSize(QSizeF(viewBounds(scrollView_).width(), box.bottom() + 10));
}

void LuvoCompetitionDetailsViewController::resetRankArea()
{
    if (m_nRankAreaHeight_ == 0)
        return;
    m_RankList_.clear();
    tabView_->setHidden(true);
    btnViewRanking_->setHidden(true);
    imgNoPerson_->setHidden(true);
    moveTaggedViews(-m_nRankAreaHeight_);
    m_nRankAreaHeight_ = 0;
}

int LuvoCompetitionDetailsViewController::riseCount() const
{
    return m_FirstPlayInfo_ ? m_FirstPlayInfo_->riseCount : 0;
}

void LuvoCompetitionDetailsViewController::buildUIStep2(int rankTotal)
{
    const int rise = riseCount();
    qreal tableHeight = CompetitionDetailCell::kRowHeight * m_RankList_.size();
    if (!m_RankList_.isEmpty() && rise >= 1 && rise <= kMaxShownRanks)
        tableHeight += kRiseFooterHeight;
    QRectF table = viewFrame(tabView_);
    table.setHeight(tableHeight);
    setViewFrame(tabView_, table);
    QRectF button = viewFrame(btnViewRanking_);
    button.moveTop(table.bottom());
    setViewFrame(btnViewRanking_, button);
    if (!m_RankList_.isEmpty()) {
        tabView_->setHidden(false);
        imgNoPerson_->setHidden(true);
        const bool more = rankTotal > kMaxShownRanks;
        btnViewRanking_->setHidden(!more);
        m_nRankAreaHeight_ = tableHeight + (more ? button.height() : 0);
    } else {
        imgNoPerson_->setHidden(false);
        tabView_->setHidden(true);
        btnViewRanking_->setHidden(true);
        m_nRankAreaHeight_ = viewFrame(imgNoPerson_).height();
    }
    moveTaggedViews(m_nRankAreaHeight_);
    tabView_->reloadData();
}

// --- Actions ------------------------------------------------------------------------------------

void LuvoCompetitionDetailsViewController::onBtnViewMore()
{
    if (unfolding_)
        return;
    unfolding_ = true;
    const bool folded = !btnViewMore_->isSelected();
    QRectF box = viewFrame(webContainer_);
    if (folded && !foldedDetailHeight())
        foldedDetailHeight() = box.height();
    const qreal target = folded ? viewBounds(view()).height() - 75 : *foldedDetailHeight();
    const qreal dy = target - box.height();
    ViewAnimation::animateWithDuration(
        200,
        [this, box, target, dy] {
            QRectF grown = box;
            grown.setHeight(target);
            setViewFrame(webContainer_, grown);
            setViewFrame(webMatchDetail_, QRectF(5, 5, grown.width() - 10, target - 45));
            setViewFrame(btnViewMore_, viewFrame(btnViewMore_).translated(0, dy));
            setViewFrame(imgDetailArrow_, viewFrame(imgDetailArrow_).translated(0, dy));
            setViewFrame(tabContainer_, viewFrame(tabContainer_).translated(0, dy));
            const QSizeF content = scrollView_->contentSize();
            scrollView_->setContentSize(QSizeF(content.width(), content.height() + dy));
        },
        [this, folded](bool) {
            imgDetailArrow_->setImage(Image::imageNamed(folded ? QStringLiteral("icon-p") : QStringLiteral("icon-n")));
            btnViewMore_->setTitleForState(
                localizedString(folded ? QStringLiteral("点击收回") : QStringLiteral("查看更多")));
            unfolding_ = false;
        });
    btnViewMore_->setSelected(folded);
}

void LuvoCompetitionDetailsViewController::onBtnSignup()
{
    if (!isUserLogined())
        return;
    auto* form = new LuvoSignUpViewController;
    form->setSignUpTime(
        QStringLiteral("%1--%2").arg(formatTime(m_StartTime_, "M月d日"), formatTime(m_DeadTime_, "M月d日")));
    form->setMatchTitle(lblMatchTitle_->text());
    form->setMatchId(m_CompetitionInfo_->matchId);
    showViewControllerAnimated(form, true);
    m_bGotoEnrollUI_ = true;
}

void LuvoCompetitionDetailsViewController::onBtnViewRanking()
{
    if (!m_FirstPlayInfo_)
        return;
    auto* ranking = new LuvoCompetitionRankingViewController;
    ranking->setPlayInfo(m_FirstPlayInfo_);
    ranking->setIntervalTime(formatSubTitle(*m_FirstPlayInfo_));
    showViewControllerAnimated(ranking, true);
}

void LuvoCompetitionDetailsViewController::onDynamicButtons(Button* sender)
{
    const int index = viewTag(sender) - kFirstPlayButtonTag;
    if (index < 0 || index >= m_PlayList_.size())
        return;
    auto* ranking = new LuvoCompetitionRankingViewController;
    ranking->setPlayInfo(m_PlayList_.at(index));
    ranking->setIntervalTime(formatSubTitle(*m_PlayList_.at(index)));
    showViewControllerAnimated(ranking, true);
}

void LuvoCompetitionDetailsViewController::onBtnRefreshRanking()
{
    requestRankingList();
}

void LuvoCompetitionDetailsViewController::onBtnDetailCell(int tag, CompetitionDetailCell* cell)
{
    showScorePopup(tag - CompetitionDetailCell::kFirstDetailTag, cell);
}

void LuvoCompetitionDetailsViewController::showScorePopup(int index, CompetitionDetailCell* cell)
{
    if (index < 0 || index >= m_RankList_.size())
        return;
    ShowResultView::showOverRootView(view(), *m_RankList_.at(index), cell);
}

// --- Ranking table ------------------------------------------------------------------------------

int LuvoCompetitionDetailsViewController::numberOfSectionsInTableView(TableView*)
{
    return int(m_RankList_.size());
}

int LuvoCompetitionDetailsViewController::tableViewNumberOfRowsInSection(TableView*, int)
{
    return 1;
}

qreal LuvoCompetitionDetailsViewController::tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return CompetitionDetailCell::kRowHeight;
}

TableViewCell* LuvoCompetitionDetailsViewController::tableViewCellForRowAtIndexPath(TableView* tableView,
                                                                                    const IndexPath& indexPath)
{
    const int index = indexPath.section;
    return CompetitionDetailCell::forEntry(tableView, kCellIdentifier, this, *m_RankList_.at(index), index,
                                           riseCount());
}

qreal LuvoCompetitionDetailsViewController::tableViewHeightForFooterInSection(TableView*, int section)
{
    const int rise = riseCount();
    return rise >= 1 && rise <= kMaxShownRanks && section + 1 == rise ? kRiseFooterHeight : 0;
}

QWidget* LuvoCompetitionDetailsViewController::tableViewViewForFooterInSection(TableView* tableView, int section)
{
    if (tableViewHeightForFooterInSection(tableView, section) == 0)
        return nullptr;
    return makeRiseCountFooter(viewBounds(tableView).width(), kRiseFooterHeight, riseCount(), kRiseFooterText);
}

void LuvoCompetitionDetailsViewController::tableViewDidSelectRowAtIndexPath(TableView* tableView,
                                                                            const IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const RankInfo& entry = *m_RankList_.at(indexPath.section);
    context().app->enterVideoChatRoomWithExtraInfo(entry.userId, {{QStringLiteral("roomMode"), entry.roomMode}});
}

// --- Description links --------------------------------------------------------------------------

bool LuvoCompetitionDetailsViewController::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url,
                                                                             WebViewNavigationType type,
                                                                             bool isMainFrame)
{
    // The description itself loads as a document without an address; nothing else loads in the
    // box: a link opens what it names through the same road as a banner.
    if (isMainFrame && type != WebViewNavigationType::LinkClicked &&
        (url.isEmpty() || url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about")))
        return true;
    if (type != WebViewNavigationType::LinkClicked || !isMainFrame)
        return false;
    const CurrentUserCredentials user = currentUserCredentials();
    const LuvoHomeViewController::BannerRoute route =
        LuvoHomeViewController::routeForBanner(url.toString(), user.userId, user.token);
    switch (route.kind) {
    case LuvoHomeViewController::BannerRoute::Kind::Room:
        context().app->enterVideoChatRoomWithExtraInfo(route.roomId, {{QStringLiteral("roomMode"), route.roomMode}});
        break;
    case LuvoHomeViewController::BannerRoute::Kind::Contest: {
        auto info = std::make_shared<CompetitionInfo>();
        info->matchId = route.matchId;
        showViewControllerAnimated(new LuvoCompetitionDetailsViewController(info), true);
        break;
    }
    case LuvoHomeViewController::BannerRoute::Kind::Web:
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            showViewControllerAnimated(
                new LuvoWebViewController(localizedString(QStringLiteral("活动详情")), route.url), true);
        break;
    }
    return false;
}
