// The publish menu's pop-up over the whole window: picture, camera, live show and (above platform
// version 5) local film entries grow in one after another, the close button slides up from the
// bottom edge; a tap shrinks them away again and, once the close button has slid out, tells the
// delegate the entry's tag and removes the pop-up. Only the first tap counts.
//
//   auto* menu = new PublishView;
//   menu->showWithSizeDelegate(window->size(), this);
//   addSubview(window, menu);
//
// Tags: 0 picture, 1 camera, 3 live show, 4 local film, 2 talk and 5 K-song (never shown), 6 close.
// Main thread only.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view.h"

#include <QList>
#include <QPointer>

class PublishViewDelegate : public Protocol {
public:
    virtual void onPublishButton(int tag) { notImplemented(); }
};

class PublishView : public View {
    Q_OBJECT
public:
    static constexpr int kTagImage = 0;
    static constexpr int kTagPhoto = 1;
    static constexpr int kTagTalk = 2;
    static constexpr int kTagLive = 3;
    static constexpr int kTagVideo = 4;
    static constexpr int kTagKSong = 5;
    static constexpr int kTagClose = 6;
    // One entry's growing or shrinking.
    static constexpr int kStepMs = 100;

    explicit PublishView(QWidget* parent = nullptr);

    void showWithSizeDelegate(const QSizeF& size, PublishViewDelegate* delegate);
    void onButton(Button* sender);

    Button* icon(int i) const { return icons_[i]; }
    Button* txt(int i) const { return texts_[i]; }
    QWidget* container() const { return container_; }
    Button* btnClose() const { return btnClose_; }
    // The entries the animations walk, in order.
    const QList<Button*>& btnArrayIcon() const { return btnArrayIcon_; }

private:
    void openingAnimation(int index);
    void closingAnimation(int index);
    void closeBtnAppear();
    void closeBtnDisappear(int tag);
    qint64 slideMs() const { return (btnArrayIcon_.size() + 1) * kStepMs; }

    Button* icons_[6] = {};
    Button* texts_[6] = {};
    QWidget* container_ = nullptr;
    Button* btnClose_ = nullptr;
    QList<Button*> btnArrayIcon_;
    QList<Button*> btnArrayText_;
    WeakDelegate<PublishViewDelegate> delegate_;
    bool closing_ = false;
};
