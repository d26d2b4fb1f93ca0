#include "Luvo/JyRoomMenu.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"

#include <QFontMetricsF>

#include <algorithm>

namespace {

QString titleOf(JyRoomMenu::Entry entry)
{
    switch (entry) {
    case JyRoomMenu::Entry::NameCard: return {};
    case JyRoomMenu::Entry::SendGift: return localizedString(QStringLiteral("送TA礼物"));
    case JyRoomMenu::Entry::ChatWith: return localizedString(QStringLiteral("与TA聊天"));
    case JyRoomMenu::Entry::KickOneMin: return localizedString(QStringLiteral("踢出1分钟"));
    case JyRoomMenu::Entry::KickOut: return localizedString(QStringLiteral("踢出1小时"));
    case JyRoomMenu::Entry::ShutUp: return localizedString(QStringLiteral("禁言5分钟"));
    }
    return {};
}

const char* nameOf(JyRoomMenu::Entry entry)
{
    switch (entry) {
    case JyRoomMenu::Entry::NameCard: return "menuNameCard";
    case JyRoomMenu::Entry::SendGift: return "menuSendGift";
    case JyRoomMenu::Entry::ChatWith: return "menuChatWith";
    case JyRoomMenu::Entry::KickOneMin: return "menuKickOneMin";
    case JyRoomMenu::Entry::KickOut: return "menuKickOut";
    case JyRoomMenu::Entry::ShutUp: return "menuShutUp";
    }
    return "";
}

} // namespace

JyRoomMenu::JyRoomMenu(int usage, Action action, QWidget* parent) : View(QRectF(), parent), action_(std::move(action))
{
    setObjectName(QStringLiteral("roomMenu"));
    using E = Entry;
    if (usage == 1)
        entries_ = {E::NameCard, E::SendGift, E::ChatWith, E::KickOneMin, E::KickOut, E::ShutUp};
    else if (usage == 0)
        entries_ = {E::NameCard, E::KickOneMin, E::KickOut, E::ShutUp};
    else
        entries_ = {E::NameCard, E::SendGift, E::ChatWith};
    setViewBackgroundColor(this, QColor(40, 40, 40, 230));
    ViewLayer::of(this)->setCornerRadius(4);
    setClipsToBounds(this, true);
    for (Entry entry : entries_) {
        auto* button = new Button(QRectF(), this);
        button->setObjectName(QLatin1String(nameOf(entry)));
        button->setTitleForState(titleOf(entry));
        button->setTitleColorForState(Qt::white);
        button->setTitleColorForState(QColor(150, 150, 150), ControlStateDisabled);
        button->addTarget(this, [this, entry](Button*) {
            const Action action = action_;
            close();
            if (action)
                action(entry);
        });
        buttons_ << button;
    }
    layoutEntries();
}

JyRoomMenu::~JyRoomMenu()
{
    if (cancelLayer_)
        removeFromSuperview(cancelLayer_);
}

QStringList JyRoomMenu::entryTitles() const
{
    QStringList titles;
    for (const QPointer<Button>& button : buttons_)
        titles << (button ? button->titleForState(ControlStateNormal) : QString());
    return titles;
}

void JyRoomMenu::setNickname(const QString& nickname)
{
    nickname_ = nickname;
    if (!buttons_.isEmpty() && buttons_.first())
        buttons_.first()->setTitleForState(nickname);
    layoutEntries();
}

void JyRoomMenu::setIsMys(bool mys)
{
    if (!buttons_.isEmpty() && buttons_.first())
        buttons_.first()->setEnabled(!mys);
}

void JyRoomMenu::setCancelable(bool cancelable)
{
    if (!cancelable) {
        if (cancelLayer_)
            removeFromSuperview(cancelLayer_);
        return;
    }
    QWidget* parent = parentWidget();
    if (!parent || cancelLayer_)
        return;
    // Added, not parented: a child made after its parent shows stays hidden until shown.
    auto* layer = new Button(QRectF(QPointF(0, 0), viewFrame(parent).size()));
    layer->setObjectName(QStringLiteral("roomMenuCancel"));
    layer->addTarget(this, [this](Button*) { close(); });
    insertSubviewBelowSubview(parent, layer, this);
    cancelLayer_ = layer;
}

void JyRoomMenu::close()
{
    if (cancelLayer_)
        removeFromSuperview(cancelLayer_);
    if (parentWidget())
        removeFromSuperview(this);
}

void JyRoomMenu::layoutEntries()
{
    QFont font;
    font.setPixelSize(17);
    const qreal width = std::clamp(QFontMetricsF(font).horizontalAdvance(nickname_) + 16, kMinWidth, kMaxWidth);
    const QRectF frame = viewFrame(this);
    setViewFrame(this, QRectF(frame.topLeft(), QSizeF(width, kEntryHeight * entries_.size())));
    for (int i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i])
            setViewFrame(buttons_[i], QRectF(0, kEntryHeight * i, width, kEntryHeight));
    }
}
