#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/LoginWidgets.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/epoch_time.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view.h"

#include <QDateTime>
#include <QUrl>

namespace {

constexpr QRectF kBannerFrame(0, 0, 320, 73);
constexpr QRectF kBlockFrame(0, 0, 320, 45);
constexpr QRectF kNumbLabelFrame(15, 0, 290, 45);
constexpr QRectF kDeadlineTitleFrame(15, 0, 110, 45);
constexpr QRectF kDeadlineFrame(125, 0, 185, 45);
constexpr QRectF kRuleViewFrame(-2, 119, 324, 700);
constexpr QRectF kOrderButtonFrame(22, 14, 280, 40);
constexpr QRectF kRulesFrame(17, 66, 290, 200);
constexpr QRectF kRule2ViewFrame(0, 620, 320, 80);
constexpr QRectF kUnsubscribeViewFrame(0, 50, 320, 45);

constexpr qreal kBannerFontSize = 20;
constexpr qreal kRulesFontSize = 13;

constexpr char kCpid[] = "luqz";

std::shared_ptr<UnicomOrderInfo> plan(const LuvoScreenContext& context)
{
    return context.web ? context.web->unicomInfo() : nullptr;
}

int planState(const LuvoScreenContext& context)
{
    const auto info = plan(context);
    return info ? info->State() : 0;
}

// The subscriber's number, when it is one: digits only, or nothing.
QString usermob(const LuvoScreenContext& context)
{
    const auto info = plan(context);
    const QString number = info ? info->usermob() : QString();
    if (number.isEmpty())
        return {};
    for (QChar c : number) {
        if (c < u'0' || c > u'9')
            return {};
    }
    return number;
}

// "<carrier base>/<page>?name=value&..." with every value percent-encoded.
QString carrierUrl(const char* page, const QList<std::pair<const char*, QString>>& query)
{
    QString url = Settings::string(QStringLiteral("unicom_url"));
    while (url.endsWith(u'/'))
        url.chop(1);
    url += u'/' + QLatin1String(page);
    QChar separator = u'?';
    for (const auto& [name, value] : query) {
        url += separator + QLatin1String(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = u'&';
    }
    return url;
}

QString setting(const char* key)
{
    return Settings::string(QLatin1String(key));
}

} // namespace

LuvoUnicomOrderViewController::LuvoUnicomOrderViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoUnicomOrderViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("联通直播流量包"));
    buildViews();
}

void LuvoUnicomOrderViewController::buildViews()
{
    setFormBackground(view());
    scrollview_ = new ScrollView(viewBounds(view()));
    setAutoresizingMask(scrollview_, kAutoresizingFlexibleSize);
    scrollview_->setObjectName(QStringLiteral("scrollview"));
    scrollview_->setDelegate(this);
    scrollview_->setContentSize({320, LuvoTools::isInch4() ? 720.0 : 630.0});
    addSubview(view(), scrollview_);

    // The banner under the blocks; the blocks of the day package cover it.
    auto* banner = new Label(kBannerFrame);
    banner->setText(QStringLiteral("联通直播流量包"));
    banner->setFont(boldSystemFontOfSize(kBannerFontSize));
    banner->setTextAlignment(Qt::AlignCenter);
    banner->setTextColor(Qt::white);
    setViewBackgroundColor(banner, LuvoPalette::kAccent);
    addSubview(scrollview_, banner);

    const auto block = [this](const char* name) {
        auto* v = new View(kBlockFrame);
        v->setObjectName(QLatin1String(name));
        setViewBackgroundColor(v, Qt::white);
        addSubview(scrollview_, v);
        return v;
    };
    orderView_ = block("orderView");
    numbLabel_ = new Label(kNumbLabelFrame);
    numbLabel_->setObjectName(QStringLiteral("numbLabel"));
    numbLabel_->setTextColor(LuvoPalette::kDarkText);
    addSubview(orderView_, numbLabel_);

    UnsubscribeView_ = block("UnsubscribeView");
    stateLabel_ = new Label(kNumbLabelFrame);
    stateLabel_->setObjectName(QStringLiteral("stateLabel"));
    stateLabel_->setTextColor(LuvoPalette::kAccent);
    addSubview(UnsubscribeView_, stateLabel_);

    DeadlineView_ = block("DeadlineView");
    auto* deadlineTitle = new Label(kDeadlineTitleFrame);
    deadlineTitle->setText(QStringLiteral("日包有效期至："));
    deadlineTitle->setTextColor(LuvoPalette::kDarkText);
    addSubview(DeadlineView_, deadlineTitle);
    Deadline_ = new Label(kDeadlineFrame);
    Deadline_->setObjectName(QStringLiteral("Deadline"));
    Deadline_->setTextColor(LuvoPalette::kAccent);
    addSubview(DeadlineView_, Deadline_);

    ruleView_ = new View(kRuleViewFrame);
    ruleView_->setObjectName(QStringLiteral("ruleView"));
    addSubview(scrollview_, ruleView_);
    orderButton_ = Button::buttonWithType(Button::Type::Custom);
    orderButton_->setObjectName(QStringLiteral("orderButton"));
    setViewFrame(orderButton_, kOrderButtonFrame);
    ViewLayer::of(orderButton_)->setBorderWidth(1);
    ViewLayer::of(orderButton_)->setBorderColor(LuvoPalette::kAccent);
    ViewLayer::of(orderButton_)->setCornerRadius(4);
    setViewBackgroundColor(orderButton_, Qt::white);
    orderButton_->addTarget(this, [this](Button* sender) { OrderClick(sender); });
    addSubview(ruleView_, orderButton_);
    auto* rules = new Label(kRulesFrame);
    rules->setNumberOfLines(0);
    rules->setFont(systemFontOfSize(kRulesFontSize));
    rules->setTextColor(LuvoPalette::kSecondaryText);
    rules->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    rules->setText(QStringLiteral("活动规则\n1. 联通直播流量包仅限联通手机用户在3G/4G网络下订购和使用。\n"
                                  "2. 包月流量包订购后立即生效，退订次月生效。\n"
                                  "3. 日包自订购起24小时内有效。"));
    addSubview(ruleView_, rules);
    rule2View_ = new View(kRule2ViewFrame);
    rule2View_->setObjectName(QStringLiteral("rule2View"));
    addSubview(scrollview_, rule2View_);
}

void LuvoUnicomOrderViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    const bool day = OrderType_ == kDayPackage;
    switch (planState(context())) {
    case 0: day ? SetOrderDayMode() : SetOrderMode(); break;
    case 1: SetSubscribeMode(); break;
    case 2: SetUnsubscribeMode(); break;
    case 3: day ? SetCheckDayMode() : SetOrderMode(); break;
    case 4: SetFailMode(); break;
    default: SetOrderMode(); break;
    }
}

void LuvoUnicomOrderViewController::applyLayout(const QString& title, const QColor* titleColor, bool buyImage,
                                                qreal ruleTop, qreal orderTop, bool showOrder, bool showDeadline,
                                                bool showUnsubscribe)
{
    orderButton_->setEnabled(true);
    orderButton_->setTitleForState(title);
    if (titleColor)
        orderButton_->setTitleColorForState(*titleColor);
    orderButton_->setImageForState(buyImage ? Image::imageNamed(QStringLiteral("buy")) : ImagePtr());
    setViewFrame(ruleView_, {-2, ruleTop, 324, 700});
    setViewFrame(orderView_, {0, orderTop, 320, 45});
    setViewHidden(orderView_, !showOrder);
    setViewFrame(DeadlineView_, kBlockFrame);
    setViewHidden(DeadlineView_, !showDeadline);
    setViewFrame(UnsubscribeView_, kUnsubscribeViewFrame);
    setViewHidden(UnsubscribeView_, !showUnsubscribe);
    setViewHidden(rule2View_, true);
}

void LuvoUnicomOrderViewController::SetOrderMode()
{
    applyLayout(QStringLiteral("立即订购"), &LuvoPalette::kAccent, true, 119, 73, true, false, false);
    numbLabel_->setText(QStringLiteral("亲爱的联通用户"));
}

void LuvoUnicomOrderViewController::SetFailMode()
{
    applyLayout(QStringLiteral("立即订购"), &LuvoPalette::kAccent, true, 119, 73, true, false, false);
}

void LuvoUnicomOrderViewController::SetOrderDayMode()
{
    applyLayout(QStringLiteral("立即订购"), &LuvoPalette::kAccent, true, 45, 0, true, false, false);
}

void LuvoUnicomOrderViewController::SetCheckDayMode()
{
    applyLayout(QStringLiteral("已订购"), nullptr, false, 45, 0, false, true, false);
    orderButton_->setEnabled(false);
    const auto info = plan(context());
    // The record keeps the end in milliseconds since 1970; shown in the device's time zone.
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(epochMs(info ? info->Deadline : 0));
    Deadline_->setText(end.toString(QStringLiteral("yyyy年MM月dd日 HH:mm")));
}

void LuvoUnicomOrderViewController::SetSubscribeMode()
{
    applyLayout(QStringLiteral("退订（次月生效）"), &LuvoPalette::kSecondaryText, false, 95, 73, false, false, true);
    stateLabel_->setText(QStringLiteral("亲爱的联通用户，您已经订购了！"));
}

void LuvoUnicomOrderViewController::SetUnsubscribeMode()
{
    applyLayout(QStringLiteral("续订"), &LuvoPalette::kAccent, true, 95, 73, false, false, true);
    stateLabel_->setText(QStringLiteral("您已经退订了，流量包本月有效！"));
}

LuvoUnicomOrderViewController::CarrierPage LuvoUnicomOrderViewController::numberLoginPage() const
{
    return {
        localizedString(QStringLiteral("联通登录")),
        carrierUrl("smsNumber.do", {{"url", setting("unicom_order_callback_url")}, {"cpid", QLatin1String(kCpid)}})};
}

LuvoUnicomOrderViewController::CarrierPage LuvoUnicomOrderViewController::orderPage() const
{
    const QString number = usermob(context());
    if (number.isNull())
        return numberLoginPage();
    const QString back = setting("unicom_order_callback_url");
    QList<std::pair<const char*, QString>> query{
        {"syncurl", back}, {"cpid", QLatin1String(kCpid)}, {"userid", number}, {"callback", back}};
    if (OrderType_ == kDayPackage) {
        query << std::pair{"apptype", QStringLiteral("web")} << std::pair{"type", QStringLiteral("0")}
              << std::pair{"spid", setting("unicom_spid")} << std::pair{"ordertype", QStringLiteral("0")}
              << std::pair{"videoid", setting("unicom_videoid")} << std::pair{"videoname", setting("unicom_videoname")};
        return {localizedString(QStringLiteral("订购确认")), carrierUrl("order.do", query)};
    }
    if (planState(context()) == 1) {
        query << std::pair{"type", QStringLiteral("0")};
        return {localizedString(QStringLiteral("退订确认")), carrierUrl("cancelOrder.do", query)};
    }
    return {localizedString(QStringLiteral("订购确认")), carrierUrl("order.do", query)};
}

void LuvoUnicomOrderViewController::OrderClick(Button*)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    const QString hint = planState(context()) == 1 ? QStringLiteral("退订直播流量包需要切换至3G网络")
                                                   : QStringLiteral("订购直播流量包需要切换至3G网络");
    if (LuvoTools::checkNetworkState() != 2) {
        showToastView(hint);
        return;
    }
    pushPage(orderPage());
}

void LuvoUnicomOrderViewController::ChangeNumb(QObject*)
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    pushPage(numberLoginPage());
}

void LuvoUnicomOrderViewController::pushPage(const CarrierPage& page)
{
    NavigationController* nav = context().app ? context().app->navController() : navigationController();
    if (!nav)
        nav = navigationController();
    if (nav)
        nav->pushViewController(new LuvoWebViewController(page.title, page.url), true);
}
