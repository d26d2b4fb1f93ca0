// The emoticon panel's pages. A classic page is a plain LuvoEmojView; a pack that is not downloaded
// shows its information page (icon, name, description, and a buy or download button that turns
// into a progress bar while the package comes); a downloaded pack shows pages of eight emoticons,
// each a still preview with its name. Views only: the panel decides what a tap means.
#pragma once

#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojPackObject.h"

#include "Luvo/Common/JyControllers.h"

#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

class LuvoEmojInfoView;
class LuvoEmojDetailView;

class LuvoEmojView : public View {
    Q_OBJECT
public:
    using View::View;
    LuvoEmojPackPtr emojPackObj; // none on classic pages
    int currentPageNumber = 1;   // from 1; an information page is page 1
};

class LuvoEmojInfoViewDelegate {
public:
    virtual ~LuvoEmojInfoViewDelegate() = default;
    virtual void didClickBtnBuyInEmojInfoView(LuvoEmojInfoView*) {}
};

class LuvoEmojInfoView : public LuvoEmojView {
    Q_OBJECT
public:
    static constexpr qreal kButtonHeight = 28;

    explicit LuvoEmojInfoView(const QRectF& frame, QWidget* parent = nullptr);

    // Fills the page; false for no pack.
    bool layoutWithEmojObj(const LuvoEmojPackPtr& pack);
    // "Download" for an owned pack or a free one, else the price; the button as wide as its title.
    void layoutBtnBuy(const LuvoEmojPackPtr& pack);
    // Only for an owned pack: above 0 the bar at that fraction instead of the button.
    void setProgress(float progress);
    void failedToDownloadEmoj();

    LuvoEmojInfoViewDelegate* delegate = nullptr;
    ImageView* imgViewIcon() const { return imgViewIcon_; }
    Label* lblName() const { return lblName_; }
    Button* btnBuy() const { return btnBuy_; }
    JyProgressView* progressView() const { return progressView_; }

private:
    QPointer<ImageView> imgViewIcon_;
    QPointer<Label> lblName_;
    QPointer<Label> lblDesc_;
    QPointer<Button> btnBuy_;
    QPointer<JyProgressView> progressView_;
};

class LuvoEmojDetailViewDelegate {
public:
    virtual ~LuvoEmojDetailViewDelegate() = default;
    virtual void emojDetailViewDidClickEmoj(LuvoEmojDetailView*, const LuvoEmojObjectPtr&) {}
};

class LuvoEmojDetailView : public LuvoEmojView {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 144;
    static constexpr QSizeF kCell{75, 67};

    using LuvoEmojView::LuvoEmojView;
    // Fills the page with the pack's emoticons of `page`; false without a pack or beyond its pages.
    bool layoutEmojDetailViewAndPage(const LuvoEmojPackPtr& pack, int page);

    LuvoEmojDetailViewDelegate* delegate = nullptr;
    QList<LuvoEmojObjectPtr> arrEmojObjs;
};
