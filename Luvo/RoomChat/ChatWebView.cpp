#include "Luvo/RoomChat/ChatWebView.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWebEngineView>

namespace {

constexpr QRectF kButtonFrame(0, 0, 320, 34);
const QColor kButtonBackground(96, 184, 234, 201);
constexpr int kFontSize = 16;

} // namespace

ChatWebView::ChatWebView(QWidget* parent) : WebView(parent)
{
    watchInput(engineView(), this);
    // Made with the view (a page that never shows is never laid out, and the room wires the
    // buttons of both pages once they have loaded).
    auto* button = new Button(kButtonFrame, this);
    button->setObjectName(QStringLiteral("moreBtn"));
    setViewBackgroundColor(button, kButtonBackground);
    button->setTitleForState(localizedString(QStringLiteral("see history message")));
    button->setTitleColorForState(Qt::white);
    QFont font = button->font();
    font.setPixelSize(kFontSize);
    button->setTitleFont(font);
    button->setHidden(true);
    button->installEventFilter(this);
    moreBtn_ = button;
}

ChatWebView::~ChatWebView()
{
    hideMore_.cancel();
}

void ChatWebView::watchInput(QObject* object, QObject* filter)
{
    object->installEventFilter(filter);
    for (QObject* child : object->children()) {
        if (child->isWidgetType())
            watchInput(child, filter);
    }
}

void ChatWebView::watchAddedChild(QEvent* event, QObject* filter)
{
    if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
        watchInput(child, filter);
}

bool ChatWebView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == moreBtn_) {
        // The button stays while the pointer rests on it; it goes as the pointer leaves once its
        // time is up.
        if (event->type() == QEvent::Leave && moreTimeUp_)
            hideMoreButton();
        return WebView::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ChildAdded: watchAddedChild(event, this); break;
    case QEvent::MouseButtonPress:
        dragging_ = true;
        yPos = int(static_cast<QMouseEvent*>(event)->position().y());
        break;
    case QEvent::MouseMove:
        if (!dragging_)
            break;
        // A finger moving down pulls the page towards older lines. The page never sees a held
        // button's move: a mouse's drag is a finger's, not a text selection.
        if (int(static_cast<QMouseEvent*>(event)->position().y()) - yPos > kPullPoints)
            showMoreButtonOnTop();
        return true;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        startMoreButtonTime();
        break;
    default: break;
    }
    return WebView::eventFilter(watched, event);
}

bool ChatWebView::isMoreButtonShown() const
{
    return moreBtn_ && !moreBtn_->isHidden();
}

void ChatWebView::showMoreButtonOnTop()
{
    if (!moreBtn_ || isMoreButtonShown())
        return; // it goes 3 s after the pull that showed it
    moreBtn_->setHidden(false);
    moreBtn_->raise();
    moreTimeUp_ = false;
    moreTimeStarted_ = false;
    if (!dragging_)
        startMoreButtonTime(); // else from the lift: a slow pull takes none of the time
}

void ChatWebView::startMoreButtonTime()
{
    if (!isMoreButtonShown() || moreTimeStarted_)
        return;
    moreTimeStarted_ = true;
    hideMore_ = Clock::after(kMoreButtonMs, this, [this] {
        moreTimeUp_ = true;
        if (moreBtn_ && !moreBtn_->underMouse())
            hideMoreButton();
    });
}

void ChatWebView::hideMoreButton()
{
    hideMore_.cancel();
    moreTimeUp_ = false;
    moreTimeStarted_ = false;
    if (moreBtn_)
        moreBtn_->setHidden(true);
}
