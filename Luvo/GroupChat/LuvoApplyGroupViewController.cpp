#include "Luvo/GroupChat/LuvoApplyGroupViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/GroupChat/LuvoGroupTexts.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kBackgroundFrame(10, 15, 300, 110);
constexpr QRectF kReasonFrame(14, 19, 292, 80);
constexpr QRectF kPlaceholderFrame(20, 24, 200, 20);
constexpr QRectF kCounterFrame(200, 100, 70, 20);
constexpr QRectF kClearBtnFrame(276, 98, 24, 24);
constexpr QRectF kExplanationFrame(12, 132, 296, 20);
constexpr qreal kExplanationFontSize = 13;
constexpr QRectF kApplyBtnFrame(10, 166, 300, 44);

LuvoXMPPManager* xmpp()
{
    return LuvoXMPPManager::sharedInstance();
}

} // namespace

LuvoApplyGroupViewController::LuvoApplyGroupViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

LuvoApplyGroupViewController::~LuvoApplyGroupViewController()
{
    xmpp()->unsubscribe(this);
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoApplyGroupViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), LuvoPalette::kScreenBackground);
    setTitle(localizedString(QStringLiteral("Apply Join Group")));
    auto* background = new ImageView(kBackgroundFrame, view());
    if (ImagePtr image = Image::imageNamed(QStringLiteral("textField_BG.png")))
        background->setImage(image->stretchableImageWithLeftCapWidthTopCapHeight(5, 5));
    setViewBackgroundColor(background, Qt::white);
    ViewLayer::of(background)->setBorderWidth(LuvoPalette::kHairlineWidth);
    ViewLayer::of(background)->setBorderColor(LuvoPalette::kHairline);
    reason_ = new TextView(kReasonFrame, view());
    reason_->setObjectName(QStringLiteral("reasonView"));
    placeholder_ = new Label(kPlaceholderFrame, view());
    placeholder_->setTextColor(LuvoPalette::kPlaceholderText);
    placeholder_->setText(localizedString(QStringLiteral("请填写申请理由")));
    setUserInteractionEnabled(placeholder_, false);
    counter_ = new Label(kCounterFrame, view());
    counter_->setObjectName(QStringLiteral("reasonCounter"));
    counter_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter_->setTextColor(LuvoPalette::kSecondaryText);
    clearBtn_ = new Button(kClearBtnFrame, view());
    clearBtn_->setObjectName(QStringLiteral("reasonClearButton"));
    clearBtn_->setImageForState(Image::imageNamed(QStringLiteral("close_gray")));
    clearBtn_->addTarget(this, [this](Button*) { onBtnClearClicked(); });
    explanation_ = new Label(kExplanationFrame, view());
    explanation_->setObjectName(QStringLiteral("quotaLabel"));
    explanation_->setFont(systemFontOfSize(kExplanationFontSize));
    explanation_->setTextColor(LuvoPalette::kSecondaryText);
    explanation_->setText(luvo_tools_detail::localizedFormat(
        "您可以加入%d个群，当前已经加入%d个。", {xmpp()->limits().canJoinCount, xmpp()->limits().joinedCount}));
    applyBtn_ = new Button(kApplyBtnFrame, view());
    applyBtn_->setObjectName(QStringLiteral("applyButton"));
    applyBtn_->setTitleForState(localizedString(QStringLiteral("申请")));
    applyBtn_->setTitleColorForState(Qt::white);
    const std::pair<const char*, int> backgrounds[] = {{"btn_deliver_normal.png", ControlStateNormal},
                                                       {"btn_deliver_disabled.png", ControlStateDisabled},
                                                       {"btn_deliver_highlighted.png", ControlStateHighlighted}};
    for (const auto& [name, state] : backgrounds)
        if (ImagePtr image = Image::imageNamed(QString::fromLatin1(name)))
            applyBtn_->setBackgroundImageForState(image->stretchableImageWithLeftCapWidthTopCapHeight(8, 0), state);
    applyBtn_->addTarget(this, [this](Button*) { onBtnApplyClicked(); });
    updateControlStatus(0);
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kTextViewTextDidChangeNotification),
                                                    [this](const Notification& n) {
                                                        if (n.object == reason_)
                                                            textViewEditChanged();
                                                    });
    reason_->becomeFirstResponder();
    LuvoXMPPManager* service = xmpp();
    service->membership().events().didApplyJoinGroupMsg.subscribe(
        this, &LuvoApplyGroupViewController::xmppManagerDidApplyJoinGroupMsg);
    service->membership().events().didNotApplyJoinGroupMsg.subscribe(
        this, &LuvoApplyGroupViewController::xmppManagerDidNotApplyJoinGroupMsg);
}

void LuvoApplyGroupViewController::updateControlStatus(int length)
{
    setViewHidden(placeholder_, length > 0);
    applyBtn_->setEnabled(length > 0);
    setViewHidden(clearBtn_, length == 0);
    counter_->setText(QStringLiteral("%1/%2").arg(length).arg(kReasonMax));
}

void LuvoApplyGroupViewController::textViewEditChanged()
{
    updateControlStatus(int(reason_->text().size()));
    // A composition in progress is part of the text; it is cut once committed.
    if (reason_->hasMarkedText() || reason_->text().size() <= kReasonMax)
        return;
    reason_->setText(LuvoGroupTexts::wholePrefix(reason_->text(), kReasonMax));
    updateControlStatus(int(reason_->text().size()));
}

void LuvoApplyGroupViewController::onBtnClearClicked()
{
    reason_->setText(QString());
    updateControlStatus(0);
}

void LuvoApplyGroupViewController::onBtnApplyClicked()
{
    const QString reason = reason_->text();
    if (reason.isEmpty())
        return;
    const std::shared_ptr<MeInfo> me = context().app ? context().app->userDetailInfo() : nullptr;
    xmpp()->membership().applyJoinGroupAndNicknameAndReason(groupID_, me ? me->nickname : QString(), reason);
}

void LuvoApplyGroupViewController::xmppManagerDidApplyJoinGroupMsg(
    const std::shared_ptr<LuvoXMPPAppliedJoinGroupMsg>& msg)
{
    if (!mine(msg->groupID))
        return;
    if (!callOptional(delegateApply_.get(), [](LuvoApplyGroupViewControllerDelegate& d) { d.didApplyGroup(true); }))
        return;
    showToastViewOnRootView(localizedString(QStringLiteral("Apply succeed")));
    NavigationController* nav = navigationController();
    if (nav && nav->topViewController() == this)
        nav->popViewController(true);
}

void LuvoApplyGroupViewController::xmppManagerDidNotApplyJoinGroupMsg(const LuvoXMPPErrorMsgPtr& error)
{
    // Another form's refusal is not this one's: only this form goes, and only for its group.
    if (!mine(error->groupID))
        return;
    callOptional(delegateApply_.get(), [](LuvoApplyGroupViewControllerDelegate& d) { d.didApplyGroup(false); });
    NavigationController* nav = navigationController();
    if (nav && nav->topViewController() == this)
        nav->popViewController(true);
    const char* key = nullptr;
    switch (error->errorCode) {
    case -7: key = "You are already in the group"; break;
    case -9: key = "Group is full"; break;
    case -8: key = "Groups joined too much"; break;
    default: break;
    }
    if (key)
        showToastViewOnRootView(localizedString(QString::fromLatin1(key)));
}
