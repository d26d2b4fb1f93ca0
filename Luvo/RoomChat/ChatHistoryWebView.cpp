/*
 * Turns mouse input caught from the web engine's widgets into a pull-to-load gesture. A press
 * records a height, a move below it at the page's top raises the strip, and the release reports to
 * the delegate. The strip then stays until hideLoadingMoreView is called from outside. placePage
 * works out the page's place from whether the strip exists, so it runs after each change of the
 * strip or of the size.
 */
#include "Luvo/RoomChat/ChatHistoryWebView.h"

#include "Luvo/RoomChat/ChatWebView.h"

#include "platform/uikit/button.h" // ChatWebView.h holds its button
#include "platform/uikit/progress.h"
#include "platform/uikit/view.h"

#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

ChatHistoryWebView::ChatHistoryWebView(QWidget* parent) : WebView(parent)
{
    ChatWebView::watchInput(engineView(), this);
}

bool ChatHistoryWebView::isAtTop() const
{
    return engineView()->page()->scrollPosition().y() <= 0;
}

bool ChatHistoryWebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: ChatWebView::watchAddedChild(event, this); break;
    case QEvent::MouseButtonPress:
        fingerDown_ = true;
        // The event may come from a watched child widget, so its height is taken in this view's
        // own coordinates; it then still compares with later moves after the strip has pushed the
        // page down.
        pressY_ = int(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).y());
        break;
    case QEvent::MouseMove: {
        if (!fingerDown_)
            break;
        // A finger moving down on a page that stands at its top pulls it past the top. The page
        // never sees a held button's move: a mouse's drag is a finger's, not a text selection.
        const int y = int(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).y());
        if (y > pressY_ && isAtTop() && loadingMore_ && !loadingMoreView_)
            showLoadingMoreView();
        return true;
    }
    case QEvent::MouseButtonRelease:
        fingerDown_ = false;
        if (loadingMoreView_) {
            if (ChatHistoryWebViewDelegate* delegate = loadingMoreDelegate_.get())
                delegate->didTriggerLoadingMore();
        }
        break;
    default: break;
    }
    return WebView::eventFilter(watched, event);
}

void ChatHistoryWebView::showLoadingMoreView()
{
    auto* strip = new View(QRectF(0, 0, viewFrame(this).width(), kStripHeight));
    strip->setObjectName(QStringLiteral("loadingMoreView"));
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, strip);
    spinner->setObjectName(QStringLiteral("loadingMoreIndicator"));
    const QSizeF size = viewFrame(spinner).size();
    setViewFrame(spinner, QRectF((viewFrame(strip).width() - size.width()) / 2, (kStripHeight - size.height()) / 2,
                                 size.width(), size.height()));
    spinner->startAnimating();
    addSubview(this, strip);
    // Set before placePage, which tests this pointer to choose the inset: in a view 400 high the
    // page then starts at 20 and is 380 high.
    loadingMoreView_ = strip;
    placePage();
}

void ChatHistoryWebView::hideLoadingMoreView()
{
    // Deleting the strip empties the QPointer, so placePage finds none and uses inset 0. With no
    // strip up the delete does nothing.
    delete loadingMoreView_;
    placePage();
}

void ChatHistoryWebView::placePage()
{
    const int inset = loadingMoreView_ ? kStripHeight : 0;
    engineView()->setGeometry(rect().adjusted(0, inset, 0, 0));
}

void ChatHistoryWebView::resizeEvent(QResizeEvent* event)
{
    WebView::resizeEvent(event);
    placePage();
}
