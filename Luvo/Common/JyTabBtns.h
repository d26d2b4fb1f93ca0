// A row of text tabs across the top of a screen's content, with a short accent bar that slides
// under the chosen tab; the delegate hears of a choice once the bar has arrived (0.2 s later).
//
//   auto* tabs = new JyTabBtns;
//   addSubview(view(), tabs);                       // the row takes its parent's width
//   tabs->createButtonsDelegate({"Follows", "Fans"}, this);
//   tabs->doAction(0);
//
// Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

// A tab button that knows its place in the row.
class JyInfoBtn : public Button {
    Q_OBJECT
public:
    using Button::Button;
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

private:
    int index_ = 0;
};

class UITabBtnsDelegate : public Protocol {
public:
    virtual void onBtnTabbedIndex(JyInfoBtn* button, int index) {}
};

class JyTabBtns : public View {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 36;
    static constexpr qint64 kSlideDurationMs = 200;

    using View::View;

    // Rebuilds the row for `titles` inside its parent (which must be set), no tab chosen yet.
    // Returns the buttons, or nullopt (and nothing changes) for an empty list.
    std::optional<std::vector<JyInfoBtn*>> createButtonsDelegate(const QStringList& titles,
                                                                 UITabBtnsDelegate* delegate);
    // As a tap on tab `index`; out of range does nothing.
    void doAction(int index);
    // The chosen tab, or -1.
    int index() const;

    UITabBtnsDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(UITabBtnsDelegate* delegate) { delegate_ = delegate; }
    QWidget* focus() const { return focus_; }

private:
    void btnAction(JyInfoBtn* button);
    qreal tabWidth() const;

    std::vector<QPointer<JyInfoBtn>> btns_;
    QPointer<View> focus_;
    bool animationRunning_ = false;
    WeakDelegate<UITabBtnsDelegate> delegate_;
};
