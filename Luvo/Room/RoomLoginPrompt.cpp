#include "Luvo/Room/RoomLoginPrompt.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace {

const QColor kWholeClear(0, 0, 0, 0);
const QColor kPanelBackground(255, 255, 255, 245);
constexpr QRectF kTextFrame(20, 24, 280, 30);
constexpr QRectF kLoginFrame(30, 80, 120, 44);
constexpr QRectF kRegisterFrame(170, 80, 120, 44);

} // namespace

void RoomLoginPrompt::startTimer(qint64 delayMs)
{
    timer_ = std::make_unique<Timer>(delayMs, false, &room_.screen(), [this] { prompt(); });
}

void RoomLoginPrompt::prompt()
{
    timer_.reset();
    const LuvoScreenContext context = room_.screen().context();
    LuvoEntryPoints* app = context.app;
    LuvoAccountEntryPoints* accounts = context.account;
    // Not over a room that is out of sight either: the minute is for a user who is watching.
    if (panel_ || (accounts && accounts->isLoginViewShowing()) || (app && app->isUserLogined()) || room_.isExiting() ||
        !room_.isApplicationActive())
        return;
    showHide(true);
}

void RoomLoginPrompt::openLoginScreen()
{
    showHide(false);
    room_.screen().showLoginView();
}

void RoomLoginPrompt::showHide(bool show)
{
    // The dimming view over the whole room holds the panel, which slides up from the bottom.
    constexpr qint64 kSlideMs = 250;
    constexpr qreal kPanelHeight = 200;
    QWidget* room = room_.screen().view();
    const qreal height = viewFrame(room).height();
    if (!show) {
        QPointer<QWidget> whole = panel_;
        if (!whole)
            return;
        QWidget* panel = whole->findChild<QWidget*>(QStringLiteral("roomLoginView"));
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [whole, panel, height] {
                setViewBackgroundColor(whole, kWholeClear);
                if (panel)
                    setViewFrame(panel, QRectF(0, height, 320, kPanelHeight));
            },
            [this, whole, owner = QPointer<LuvoBaseViewController>(&room_.screen())](bool) {
                if (whole)
                    removeFromSuperview(whole);
                if (owner && panel_ == whole)
                    panel_ = nullptr;
            });
        return;
    }
    if (panel_)
        return;
    auto* whole = new View(QRectF(QPointF(0, 0), viewFrame(room).size()));
    whole->setObjectName(QStringLiteral("roomLoginPanel"));
    setViewBackgroundColor(whole, kWholeClear);
    auto* panel = new View(QRectF(0, height, 320, kPanelHeight), whole);
    panel->setObjectName(QStringLiteral("roomLoginView"));
    setViewBackgroundColor(panel, kPanelBackground);
    auto* text = new Label(kTextFrame, panel);
    text->setTextAlignment(Qt::AlignCenter);
    text->setTextColor(LuvoPalette::kPanelText);
    text->setText(localizedString(QStringLiteral("Log in to chat")));
    auto* login = new Button(kLoginFrame, panel);
    login->setObjectName(QStringLiteral("roomLoginButton"));
    login->setTitleForState(localizedString(QStringLiteral("登录")));
    login->setTitleColorForState(Qt::white);
    setViewBackgroundColor(login, LuvoPalette::kAccent);
    ViewLayer::of(login)->setCornerRadius(4);
    login->addTarget(&room_.screen(), [this](Button*) { openLoginScreen(); });
    auto* reg = new Button(kRegisterFrame, panel);
    reg->setObjectName(QStringLiteral("roomRegisterButton"));
    reg->setTitleForState(localizedString(QStringLiteral("注册")));
    reg->setTitleColorForState(LuvoPalette::kAccent);
    setViewBackgroundColor(reg, Qt::white);
    ViewLayer::of(reg)->setBorderWidth(1);
    ViewLayer::of(reg)->setCornerRadius(4);
    reg->addTarget(&room_.screen(), [this](Button*) {
        showHide(false);
        room_.screen().showRegisterView();
    });
    addSubview(room, whole);
    panel_ = whole;
    ViewAnimation::animateWithDuration(kSlideMs, [whole, panel, height] {
        setViewBackgroundColor(whole, LuvoPalette::kDimmingOverlay);
        setViewFrame(panel, QRectF(0, height - kPanelHeight, 320, kPanelHeight));
    });
}
