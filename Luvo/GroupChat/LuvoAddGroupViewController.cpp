#include "Luvo/GroupChat/LuvoAddGroupViewController.h"

#include "Luvo/Common/JyGroupCell.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/GroupChat/JyGroupListView.h"
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"
#include "Luvo/GroupChat/LuvoGroupDetailViewController.h"
#include "Luvo/GroupChat/LuvoGroupSearchResultViewController.h"
#include "Luvo/GroupChat/LuvoGroupTexts.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

#include <limits>

namespace {

constexpr QRectF kSearchBoxFrame(12, 12, 230, 36);
constexpr QRectF kSearchFieldFrame(8, 0, 214, 36);
constexpr QRectF kSearchBtnFrame(250, 12, 58, 36);
constexpr QRectF kCreateLabelFrame(12, 58, 200, 20);
constexpr qreal kCreateLabelFontSize = 14;
constexpr qreal kCreateBtnTitleFontSize = 15;
constexpr QRectF kRecommendLabelFrame(12, 138, 200, 20);
constexpr qreal kRecommendLabelFontSize = 14;
constexpr QRectF kContentFrame(0, 0, 240, 60);
constexpr qreal kLineFontSize = 17;

constexpr qreal kWidth = 320;
constexpr qreal kRefreshHeight = 32;
const QColor kBorderGrey(221, 221, 221);
const QColor kCannotBackground(238, 238, 238);

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

QString addText(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

void frameWithBorder(QWidget* view)
{
    ViewLayer::of(view)->setBorderWidth(0.5);
    ViewLayer::of(view)->setBorderColor(kBorderGrey);
}

} // namespace

LuvoAddGroupViewController::LuvoAddGroupViewController(QObject* parent) : LuvoBaseViewController(parent)
{
    LuvoXMPPManager* service = xmpp();
    service->information().events().didReceiveSearchGroupMsg.subscribe(
        this, &LuvoAddGroupViewController::xmppManagerDidReceiveSearchGroupMsg);
    service->information().events().didNotReceiveSearchGroupMsg.subscribe(
        this, &LuvoAddGroupViewController::xmppManagerDidNotReceiveSearchGroupMsg);
    service->information().events().didRecommendGroupMsg.subscribe(
        this, &LuvoAddGroupViewController::xmppManagerDidRecommendGroupMsg);
    service->information().events().didNotRecommendGroupMsg.subscribe(
        this, &LuvoAddGroupViewController::xmppManagerDidNotRecommendGroupMsg);
}

LuvoAddGroupViewController::~LuvoAddGroupViewController()
{
    xmpp()->unsubscribe(this);
}

void LuvoAddGroupViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(addText("添加群组"));
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    // A touch on the background ends the search field's editing.
    auto* background = new Button(viewBounds(view()), view());
    setAutoresizingMask(background, kAutoresizingFlexibleSize);
    background->setObjectName(QStringLiteral("addGroupBackground"));
    background->addTarget(this, [this](Button*) { searchField_->resignFirstResponder(); });

    auto* searchBox = new View(kSearchBoxFrame, view());
    setViewBackgroundColor(searchBox, Qt::white);
    frameWithBorder(searchBox);
    searchField_ = new TextField(kSearchFieldFrame, searchBox);
    searchField_->setObjectName(QStringLiteral("groupSearchField"));
    searchField_->setPlaceholder(addText("搜索群号/群主ID号"));
    searchField_->setClearButtonMode(TextField::ViewMode::WhileEditing);
    searchField_->setDelegate(this);
    searchField_->addTarget(
        this, [this](TextField*) { onTextFieldChanged(); }, TextFieldEvent::EditingChanged);
    searchBtn_ = new Button(kSearchBtnFrame, view());
    searchBtn_->setObjectName(QStringLiteral("groupSearchButton"));
    searchBtn_->setTitleForState(addText("搜索"));
    searchBtn_->setTitleColorForState(Qt::white);
    setViewBackgroundColor(searchBtn_, LuvoPalette::kAccent);
    ViewLayer::of(searchBtn_)->setCornerRadius(4);
    searchBtn_->addTarget(this, [this](Button*) { onBtnSearch(); });
    searchBtn_->setEnabled(false);

    createLabel_ = new Label(kCreateLabelFrame, view());
    createLabel_->setFont(systemFontOfSize(kCreateLabelFontSize));
    createLabel_->setTextColor(LuvoPalette::kSecondaryText);
    createLabel_->setText(addText("创建"));
    createBtn_ = new Button(QRectF(12, 82, kWidth - 24, 44), view());
    createBtn_->setObjectName(QStringLiteral("createGroupEntry"));
    createBtn_->setTitleFont(systemFontOfSize(kCreateBtnTitleFontSize));
    frameWithBorder(createBtn_);
    createIcon_ = new ImageView(QRectF(kWidth - 24 - 28, 14, 16, 16), createBtn_);
    createIcon_->setContentMode(ContentMode::ScaleAspectFit);
    setUserInteractionEnabled(createIcon_, false);

    recommendLabel_ = new Label(kRecommendLabelFrame, view());
    recommendLabel_->setObjectName(QStringLiteral("recommendLabel"));
    recommendLabel_->setFont(systemFontOfSize(kRecommendLabelFontSize));
    recommendLabel_->setTextColor(LuvoPalette::kSecondaryText);
    recommendLabel_->setText(addText("群组推荐"));
    list_ = new JyGroupListView(QRectF(12, 162, kWidth - 24, 0), view());
    list_->setObjectName(QStringLiteral("recommendList"));
    frameWithBorder(list_);
    list_->setTf2ResignFirstResponder(searchField_);
    list_->setEntryPoints(context().app);
    refreshBtn_ = new Button(QRectF(110, 174, 100, kRefreshHeight), view());
    refreshBtn_->setObjectName(QStringLiteral("refreshRecommend"));
    refreshBtn_->setTitleForState(addText("换一批"));
    refreshBtn_->setTitleColorForState(LuvoPalette::kAccent);
    refreshBtn_->addTarget(this, [this](Button*) { onRefreshRecommand(); });
    setViewHidden(recommendLabel_, true);
    setViewHidden(list_, true);

    onRefreshRecommand();
}

void LuvoAddGroupViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    // Back from the creation form or the phone binding: the counts or the phone may have changed.
    layoutCreateBtn();
}

void LuvoAddGroupViewController::layoutCreateBtn()
{
    createBtn_->removeAllTargets();
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    const bool qualified = me && (me->isActor() || me->isBindPhone());
    createEnabled_ = xmpp()->limits().createdCount < xmpp()->limits().canCreateCount &&
                     xmpp()->limits().joinedCount < xmpp()->limits().canJoinCount && qualified;
    if (createEnabled_) {
        createBtn_->setTitleForState(addText("创建群组"));
        createBtn_->setTitleColorForState(LuvoPalette::kDarkText);
        createIcon_->setImage(Image::imageNamed(QStringLiteral("arrowhead1-icon")));
        setViewBackgroundColor(createBtn_, Qt::white);
        createBtn_->addTarget(this, [this](Button*) { onBtnCreateGroup(); });
    } else {
        createBtn_->setTitleForState(addText("Can not create"));
        createBtn_->setTitleColorForState(LuvoPalette::kMuted);
        createIcon_->setImage(Image::imageNamed(QStringLiteral("qunzu_wenhao")));
        setViewBackgroundColor(createBtn_, kCannotBackground);
        createBtn_->addTarget(this, [this](Button*) { onBtnDisabledCreateGroupClicked(); });
    }
}

void LuvoAddGroupViewController::onBtnCreateGroup()
{
    searchField_->resignFirstResponder();
    if (NavigationController* nav = navigationController())
        nav->pushViewController(new LuvoGroupCreateViewController, true);
}

void LuvoAddGroupViewController::onBtnDisabledCreateGroupClicked()
{
    searchField_->resignFirstResponder();
    LuvoXMPPManager* service = xmpp();
    const bool quotaReached = service->limits().createdCount >= service->limits().canCreateCount ||
                              service->limits().joinedCount >= service->limits().canJoinCount;
    if (quotaReached && service->limits().canCreateCount > 0) {
        showPlainNotice(kNoticeQuota, addText("You have create enough group"), QString(), addText("I Got It"));
        return;
    }
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    if (!me || !me->isBindPhone())
        showPlainNotice(kNoticeBindPhone, addText("您还没绑定手机哦~"), addText("Change Later"), addText("Bind phone"));
}

void LuvoAddGroupViewController::showPlainNotice(int tag, const QString& text, const QString& cancel,
                                                 const QString& confirm)
{
    closeNotice();
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("addGroupNotice%1").arg(tag));
    notice_->setTag(tag);
    notice_->setClickBackgroundToCancel(tag == kNoticeBindPhone);
    notice_->showPlainTextNoticeView(view(), addText("Why can not create"), text, cancel, confirm, 0, this);
}

void LuvoAddGroupViewController::closeNotice()
{
    if (notice_)
        notice_->dismissNoticeView();
    notice_ = nullptr;
}

bool LuvoAddGroupViewController::noticeViewClickedCancelBtn(LuvoNoticeView*, Button*)
{
    closeNotice();
    return true;
}

bool LuvoAddGroupViewController::noticeViewClickedConfirmBtn(LuvoNoticeView* notice, Button*)
{
    const int tag = notice ? notice->tag() : 0;
    closeNotice();
    if (tag != kNoticeBindPhone)
        return true;
    LuvoWebEntryPoints* web = context().web;
    ViewController* bind = web ? web->makeEnterPhoneNumViewController(4) : nullptr;
    if (bind && navigationController())
        navigationController()->pushViewController(bind, true);
    return true;
}

void LuvoAddGroupViewController::onTextFieldChanged()
{
    QString text = searchField_->text();
    if (!searchField_->hasMarkedText() && text.size() > kSearchMax) {
        text = LuvoGroupTexts::wholePrefix(text, kSearchMax);
        searchField_->setText(text);
    }
    searchBtn_->setEnabled(!text.isEmpty());
}

void LuvoAddGroupViewController::onBtnSearch()
{
    if (!searchField_->text().isEmpty())
        search(searchField_->text());
}

bool LuvoAddGroupViewController::textFieldShouldReturn(TextField*)
{
    onBtnSearch();
    return true;
}

void LuvoAddGroupViewController::search(const QString& text)
{
    searchField_->resignFirstResponder();
    // Only a group number or user id can match: anything else (letters, 0, beyond the id range)
    // is never sent, so no loading view waits for an answer that will not come.
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok || number < 1 || number > std::numeric_limits<int>::max())
        return;
    xmpp()->information().searchGroup(int(number));
    showLoadingView(addText("Searching"));
}

void LuvoAddGroupViewController::xmppManagerDidReceiveSearchGroupMsg(const std::shared_ptr<LuvoXMPPSearchGroupMsg>& msg)
{
    hideLoadingView();
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app && app->navController() ? app->navController() : navigationController();
    if (!nav)
        return;
    if (msg->rltCount == 1) {
        const LuvoXMPPGroupObjectPtr group = msg->group                  ? msg->group
                                             : msg->ownerGroup.isEmpty() ? nullptr
                                                                         : msg->ownerGroup.first();
        if (group)
            nav->pushViewController(new LuvoGroupDetailViewController(group->groupID), true);
        return;
    }
    nav->pushViewController(new LuvoGroupSearchResultViewController(searchField_->text(), msg), true);
}

void LuvoAddGroupViewController::xmppManagerDidNotReceiveSearchGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    hideLoadingView();
    if (error->errorCode == 504) {
        showToastViewOnRootView(addText("搜索超时"));
        return;
    }
    if (error->errorCode != 404)
        return;
    closeNotice();
    auto* content = new View(kContentFrame);
    auto* line = new Label(kContentFrame, content);
    line->setFont(systemFontOfSize(kLineFontSize));
    line->setTextColor(LuvoPalette::kDarkText);
    line->setTextAlignment(Qt::AlignCenter);
    line->setText(addText("No Match Result"));
    notice_ = LuvoNoticeView::loadFromNib();
    notice_->setObjectName(QStringLiteral("addGroupNotice%1").arg(kNoticeNoMatch));
    notice_->setTag(kNoticeNoMatch);
    notice_->setClickBackgroundToCancel(false);
    notice_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view(), QString(), content, QString(), addText("I Got It"), 0, this);
    notice_->showNoticeView();
}

void LuvoAddGroupViewController::onRefreshRecommand()
{
    xmpp()->information().recommendGroup();
    showLoadingView(QString());
}

void LuvoAddGroupViewController::xmppManagerDidRecommendGroupMsg(
    const std::shared_ptr<LuvoXMPPRecommendGroupListMsg>& msg)
{
    hideLoadingView();
    const QList<LuvoXMPPGroupObjectPtr> groups = msg ? msg->groupList : QList<LuvoXMPPGroupObjectPtr>();
    setViewHidden(recommendLabel_, groups.isEmpty());
    setViewHidden(list_, groups.isEmpty());
    // Four rows at most show; longer lists scroll inside, and the list never pushes the refresh
    // button below the screen.
    QRectF frame = viewFrame(list_);
    qreal height = JyGroupCell::kRowHeight * qMin<qreal>(groups.size(), kListRowsShown);
    const qreal bottom = viewBounds(view()).height();
    if (frame.top() + height + kGap + kRefreshHeight + kGap > bottom)
        height = bottom - kGap - kRefreshHeight - kGap - frame.top();
    frame.setHeight(height);
    setViewFrame(list_, frame);
    QRectF refresh = viewFrame(refreshBtn_);
    refresh.moveTop(frame.bottom() + kGap);
    setViewFrame(refreshBtn_, refresh);
    list_->setGroupList(groups);
}

void LuvoAddGroupViewController::xmppManagerDidNotRecommendGroupMsg(const LuvoXMPPErrorMsgPtr&)
{
    // The batch failed or timed out: the loading view ends and the list stays as it was.
    hideLoadingView();
}
