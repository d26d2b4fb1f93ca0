// The emoticon keyboard under the chat input: a strip of tags (the classic emoticons, then one per
// pack of the user's list) and above it a page area that scrolls page by page through every page
// of every tag: two classic pages of 20 with a delete key, eight emoticons a page for a downloaded
// pack, one information page for a pack that is not (buy, download, progress). It confirms
// purchases, explains failed ones, and hands its host classic codes, deletes and pack emoticons.
// All pack data, purchases and downloads come from LuvoEmojManager. Main thread only.
//
//   auto* panel = new LuvoEmojPanel(QRectF(0, bottom, 320, LuvoEmojPanel::kHeight), view());
//   panel->setDelegate(this);
#pragma once

#include "Luvo/Common/CustomPageControl.h"
#include "Luvo/GroupChat/LuvoEmojView.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QStringList>

class LuvoEmojPanel;
class LuvoEmojTag;
class LuvoNoticeView;

class LuvoEmojPanelDelegate {
public:
    virtual ~LuvoEmojPanelDelegate() = default;
    virtual void emojPanelDidClickDefaultEmoj(LuvoEmojPanel*, const QString& code) {}
    // The last code entered, null when none was.
    virtual void emojPanelDidClickDeleteDefaultEmoj(LuvoEmojPanel*, const QString& code) {}
    virtual void emojPanelDidClickEmoj(LuvoEmojPanel*, const LuvoEmojObjectPtr& emoj) {}
    virtual void emojPanelNeedRecharge(LuvoEmojPanel*) {}
    virtual void emojPanelDidPurchaseEmojPack(LuvoEmojPanel*, const LuvoEmojPackPtr& pack) {}
};

class LuvoEmojPanel : public View,
                      public ScrollViewDelegate,
                      public LuvoEmojInfoViewDelegate,
                      public LuvoEmojDetailViewDelegate,
                      public LuvoEmojManagerDelegate,
                      public LuvoEmojManagerDownloadDelegate {
    Q_OBJECT
public:
    static constexpr qreal kPageAreaHeight = 170;
    static constexpr qreal kPageControlHeight = 20;
    static constexpr qreal kHeight = kPageAreaHeight + 36 + 10;
    static constexpr int kClassicPerPage = 20;
    enum ScrollDirection { ScrollNone0 = 0, ScrollRight = 1, ScrollLeft = 2, ScrollNone = 3 };

    explicit LuvoEmojPanel(const QRectF& frame, QWidget* parent = nullptr);

    void setDelegate(QObject* host) { delegate_ = host; }
    void clearAllDefaultEmojs() { arrEnteredDefaultEmojs_.clear(); }

    // --- State (tests) -----------------------------------------------------------------------------
    LuvoEmojPackPtr currentEmojObj() const { return currentEmojObj_; }
    LuvoEmojView* currentView() const { return currentView_; }
    LuvoEmojView* nextView() const { return nextView_; }
    ScrollView* scrollViewEmojs() const { return scrollViewEmojs_; }
    ScrollView* scrollViewTags() const { return scrollViewTags_; }
    CustomPageControl* pageControl() const { return pageControl_; }
    QList<LuvoEmojTag*> tags() const;
    const QList<LuvoEmojPackPtr>& arrEmojList() const { return arrEmojList_; }
    const QStringList& arrEnteredDefaultEmojs() const { return arrEnteredDefaultEmojs_; }
    int classicPageCount() const;
    qreal pageWidth() const;

    // --- Taps ------------------------------------------------------------------------------------------
    void onTagTapped(LuvoEmojTag* tag);
    void didClickBtnBuyInEmojInfoView(LuvoEmojInfoView* view) override;
    void emojDetailViewDidClickEmoj(LuvoEmojDetailView* view, const LuvoEmojObjectPtr& emoj) override;

    // --- Scrolling -----------------------------------------------------------------------------------
    void scrollViewDidScroll(ScrollView* scrollView) override;

    // --- Manager -------------------------------------------------------------------------------------
    void emojManagerDidPurchaseEmojPack(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override;
    void emojManagerFailedPurchaseEmojPackWithError(LuvoEmojManager*, const LuvoEmojPackPtr& pack,
                                                    const LuvoEmojError& error) override;
    void emojManagerDownloadProgressForEmojObj(LuvoEmojManager*, float progress, const LuvoEmojPackPtr& pack) override;
    void emojManagerFailedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override;
    void emojManagerFinishedDownloadEmojObj(LuvoEmojManager*, const LuvoEmojPackPtr& pack) override;

private:
    LuvoEmojPanelDelegate* host() const { return dynamic_cast<LuvoEmojPanelDelegate*>(delegate_.data()); }
    void layoutTags();
    void layoutEmojView();
    void selectEmojObj(const LuvoEmojPackPtr& pack, bool scrollTag);
    void setContentWidth();
    qreal slotOf(const LuvoEmojView* view) const;
    // Page views: a classic page, a downloaded pack's page, a pack's information page; a pack's
    // first page is its information page unless it is downloaded (and, with `ownedOnly`, owned).
    LuvoEmojView* makeClassicPage(int page);
    LuvoEmojView* makePackPage(const LuvoEmojPackPtr& pack, int page);
    LuvoEmojView* makeInfoPage(const LuvoEmojPackPtr& pack);
    LuvoEmojView* makeFirstPageOf(const LuvoEmojPackPtr& pack, bool ownedOnly);
    LuvoEmojView* leftNeighbour(const LuvoEmojView* view);
    LuvoEmojView* rightNeighbour(const LuvoEmojView* view);
    void placeNeighbour(LuvoEmojView* neighbour, qreal x, int direction);
    void showPageControl(int pages, int current);
    void onClassicTapped(const QString& code);
    void onDeleteTapped();
    void buy(const LuvoEmojPackPtr& pack);
    void download(const LuvoEmojPackPtr& pack);
    LuvoNoticeView* notice(const QString& name, bool backgroundCancels);
    void toastForKey(const QString& key);

    QPointer<QObject> delegate_;
    QPointer<View> viewEomjs_;
    QPointer<ScrollView> scrollViewEmojs_;
    QPointer<CustomPageControl> pageControl_;
    QPointer<ScrollView> scrollViewTags_;
    QList<LuvoEmojPackPtr> arrEmojList_;
    QStringList arrDefaultEmojs_;
    LuvoEmojPackPtr currentEmojObj_;
    QPointer<LuvoEmojView> currentView_;
    QPointer<LuvoEmojView> nextView_;
    qreal xPosOffsetEmojView_ = 0;
    int scrollDirection_ = ScrollNone0;
    QStringList arrEnteredDefaultEmojs_;
};
