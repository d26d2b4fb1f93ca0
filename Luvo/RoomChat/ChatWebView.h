// The room's chat page view: a web view with the "see history message" button, which shows over the
// page when the user pulls the page towards older lines by more than 30 points, and goes 3 s after
// the finger lifts (not while the pointer rests on it). The page never sees a held button's move (a
// mouse's drag is a finger's, not a text selection). Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/webview/web_view.h"

#include <QPointer>

class Button;

class ChatWebView : public WebView {
    Q_OBJECT
public:
    static constexpr int kPullPoints = 30;
    static constexpr qint64 kMoreButtonMs = 3000;

    explicit ChatWebView(QWidget* parent = nullptr);
    ~ChatWebView() override;

    // Its taps are wired by the room.
    Button* moreBtn() const { return moreBtn_; }
    bool isMoreButtonShown() const;
    void showMoreButtonOnTop();

    // Makes `filter` see the input of `object` and of every widget below it, the ones made later
    // included (Chromium draws into a child widget it makes once the page shows).
    static void watchInput(QObject* object, QObject* filter);
    // For a watched object's ChildAdded: the new child is watched too.
    static void watchAddedChild(QEvent* event, QObject* filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The 3 s from the lift of the pull that showed the button, once.
    void startMoreButtonTime();
    void hideMoreButton();

    QPointer<Button> moreBtn_;
    TaskHandle hideMore_;
    int yPos = 0;
    bool dragging_ = false;
    bool moreTimeStarted_ = false;
    bool moreTimeUp_ = false; // its time passed while the pointer rested on it
};
