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
    switch (event->type()) {
    case QEvent::ChildAdded: watchAddedChild(event, this); break;
    case QEvent::MouseButtonPress:
        dragging_ = true;
        yPos = int(static_cast<QMouseEvent*>(event)->position().y());
        break;
    case QEvent::MouseMove:
        // A finger moving down pulls the page towards older lines.
        if (dragging_ && int(static_cast<QMouseEvent*>(event)->position().y()) - yPos > kPullPoints)
            showMoreButtonOnTop();
        break;
    case QEvent::MouseButtonRelease: dragging_ = false; break;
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
        return; // it goes 3 s after it first showed
    moreBtn_->setHidden(false);
    moreBtn_->raise();
    hideMore_ = Clock::after(kMoreButtonMs, this, [this] {
        if (moreBtn_)
            moreBtn_->setHidden(true);
    });
}
