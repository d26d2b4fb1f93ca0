#include "Luvo/GroupChat/LuvoMyGroupViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/GroupChat/JyGroupListView.h"
#include "Luvo/GroupChat/LuvoAddGroupViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"

#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kEmptyViewFrame(0, 0, 320, 200);
constexpr QRectF kEmptyLabelFrames[] = {{0, 70, 320, 22}, {70, 100, 60, 22}, {130, 100, 70, 22}, {200, 100, 40, 22}};
constexpr qreal kEmptyLabelFontSize = 15;

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

} // namespace

LuvoMyGroupViewController::LuvoMyGroupViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoMyGroupViewController::~LuvoMyGroupViewController()
{
    xmpp()->unsubscribe(this);
}

void LuvoMyGroupViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    LuvoXMPPManager* service = xmpp();
    service->events().didLogin.subscribe(this, &LuvoMyGroupViewController::xmppManagerDidLogin);
    service->membership().events().didCreateGroup.subscribe(this,
                                                            &LuvoMyGroupViewController::xmppManagerDidCreateGroup);
    service->events().didReceiveApproveJoinGroupMsg.subscribe(
        this, &LuvoMyGroupViewController::xmppManagerDidReceiveApproveJoinGroupMsg);
    service->events().didReceiveDestroyGroupMsg.subscribe(
        this, &LuvoMyGroupViewController::xmppManagerDidReceiveDestroyGroupMsg);
    service->membership().events().didDestroyGroupMsg.subscribe(
        this, &LuvoMyGroupViewController::xmppManagerDidDestroyGroupMsg);
    service->membership().events().didQuitGroupMsg.subscribe(this,
                                                             &LuvoMyGroupViewController::xmppManagerDidQuitGroupMsg);
    service->events().didReceiveConfigureGroupMsg.subscribe(
        this, &LuvoMyGroupViewController::xmppManagerDidReceiveConfigureGroupMsg);
    service->events().didReceiveKickedGroupMsg.subscribe(
        this, &LuvoMyGroupViewController::xmppManagerDidReceiveKickedGroupMsg);
    setTitle(localizedString(QStringLiteral("我的群组")));
    setRightBarItemImageImage([this] { onRighBarBtnClicked(); }, QStringLiteral("navigationbar_7"),
                              QStringLiteral("navigationbar_7_pressed"));

    listView_ = new JyGroupListView(viewBounds(view()), view());
    listView_->setEntryPoints(context().app);
    setAutoresizingMask(listView_, kAutoresizingFlexibleSize);
    // The empty state: "您还没有加入群组" above "赶紧来 添加群组 吧", the middle words a button.
    emptyView_ = new View(kEmptyViewFrame);
    emptyView_->setObjectName(QStringLiteral("myGroupsEmpty"));
    for (int i = 0; i < 4; ++i) {
        labels_[i] = new Label(kEmptyLabelFrames[i], emptyView_);
        labels_[i]->setFont(systemFontOfSize(kEmptyLabelFontSize));
        labels_[i]->setTextColor(i == 2 ? LuvoPalette::kAccent : LuvoPalette::kSecondaryText);
        labels_[i]->setTextAlignment(i == 0   ? Qt::AlignCenter
                                     : i == 1 ? (Qt::AlignRight | Qt::AlignVCenter)
                                     : i == 2 ? Qt::AlignCenter
                                              : (Qt::AlignLeft | Qt::AlignVCenter));
    }
    btnMask_ = new Button(kEmptyLabelFrames[2], emptyView_);
    btnMask_->setObjectName(QStringLiteral("addGroupMask"));
    btnMask_->addTarget(this, [this](Button*) { onRighBarBtnClicked(); });
    listView_->setCustumDefaultView(emptyView_);
    listView_->setPlaceHolderEnabled(true);

    if (xmpp()->isLogin())
        setEmptyTexts();
    else
        showLoadingViewWithTimer(localizedString(QStringLiteral("正在加载...")));
    listView_->setGroupList(xmpp()->groupList());
}

void LuvoMyGroupViewController::setEmptyTexts()
{
    const char* const texts[] = {"您还没有加入群组", "赶紧来", "添加群组", "吧"};
    for (int i = 0; i < 4; ++i)
        labels_[i]->setText(localizedString(QString::fromUtf8(texts[i])));
}

void LuvoMyGroupViewController::onRighBarBtnClicked()
{
    LuvoEntryPoints* app = context().app;
    NavigationController* nav = app && app->navController() ? app->navController() : navigationController();
    if (nav)
        nav->pushViewController(new LuvoAddGroupViewController, true);
}

void LuvoMyGroupViewController::showLoadingViewWithTimer(const QString& text)
{
    if (showLoadingView(text))
        timer_ = std::make_unique<Timer>(kLoadingTimeoutMs, false, this, [this] { on15Seonds(true); });
}

void LuvoMyGroupViewController::on15Seonds(bool byTimer)
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    hideLoadingView();
    if (byTimer)
        showToastView(localizedString(QStringLiteral("Loading Failed")));
}

void LuvoMyGroupViewController::hideLoadingViewWithTimer()
{
    if (timer_)
        on15Seonds(false);
}

void LuvoMyGroupViewController::onBackButtonTaped(QObject* sender)
{
    xmpp()->unsubscribe(this);
    LuvoBaseViewController::onBackButtonTaped(sender);
}

void LuvoMyGroupViewController::refresh()
{
    listView_->setGroupList(xmpp()->groupList());
    hideLoadingViewWithTimer();
}

void LuvoMyGroupViewController::xmppManagerDidLogin()
{
    setEmptyTexts();
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidCreateGroup(const std::shared_ptr<LuvoXMPPCreatedGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidReceiveApproveJoinGroupMsg(
    const std::shared_ptr<LuvoXMPPApproveJoinGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidReceiveDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroyGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidDestroyGroupMsg(const std::shared_ptr<LuvoXMPPDestroiedGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidQuitGroupMsg(const std::shared_ptr<LuvoXMPPQuittedGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidReceiveConfigureGroupMsg(
    const std::shared_ptr<LuvoXMPPConfigureGroupMsg>&)
{
    refresh();
}

void LuvoMyGroupViewController::xmppManagerDidReceiveKickedGroupMsg(const std::shared_ptr<LuvoXMPPBeKickedGroupMsg>&)
{
    refresh();
}
