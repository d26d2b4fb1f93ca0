// The platform's photo browser: full-screen photos side by side, one page each, swiped through;
// it asks its delegate how many photos there are, the address of each and its caption, and leaves
// the loading of an address into a view to the loader it is given. It fills the screen, the
// navigation bar hidden while it shows (the screen it goes back to has its own bar again); its
// close button pops it. The caption of the photo in view shows along the bottom; with the action
// button shown, that button offers the photo in view to keep in the photo library or to copy.
//
//   auto* browser = new PhotoBrowser(this, [](ImageView* view, const QString& url) { load(view, url); });
//   browser->setDisplayActionButton(true);
//   browser->setInitialPageIndex(3);
//   nav->pushViewController(browser, true);
//
// Main thread only.
#pragma once

#include "platform/uikit/alert_view.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

#include <functional>

class Button;
class ImageView;
class Label;
class PhotoBrowser;
class View;

class PhotoBrowserDelegate : public Protocol {
public:
    virtual int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) { return 0; }
    // The photo's address; a null text for an index beyond the end.
    virtual QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) { return {}; }
    // The photo's caption; an empty text shows none.
    virtual QString photoBrowserCaptionForPhotoAtIndex(PhotoBrowser* browser, int index) { return {}; }
};

class PhotoBrowser : public ViewController, public ScrollViewDelegate, public ActionSheetDelegate {
    Q_OBJECT
public:
    using Loader = std::function<void(ImageView* view, const QString& url)>;
    // The action sheet's buttons, by index.
    enum Action { kActionSave = 0, kActionCopy = 1, kActionCancel = 2 };
    static constexpr qint64 kNoticeMs = 1500;

    PhotoBrowser(PhotoBrowserDelegate* delegate, Loader loader, QObject* parent = nullptr);

    void setInitialPageIndex(int index) { current_ = index; }
    int currentPageIndex() const { return current_; }
    // Shows page `index` (clamped to the photos).
    void setCurrentPageIndex(int index);
    int photoCount() const { return count_; }
    // The addresses and captions the browser was given, by page.
    const QStringList& photoUrls() const { return urls_; }
    const QStringList& captions() const { return captions_; }
    // Whether the action button shows (set before the browser is pushed).
    bool displayActionButton() const { return displayActionButton_; }
    void setDisplayActionButton(bool display) { displayActionButton_ = display; }

    // The photo in view as loaded, or nullptr while it loads.
    ImagePtr currentPhoto() const;
    // The action button's choices (tests drive them too).
    void savePhoto();
    void copyPhoto();

    // ScrollViewDelegate
    void scrollViewDidScroll(ScrollView* scrollView) override;
    // ActionSheetDelegate
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void buildBottomBar(const QRectF& bounds);
    void showCaption();
    void onActionButton();
    void showNotice(const QString& key);

    WeakDelegate<PhotoBrowserDelegate> delegate_;
    Loader loader_;
    ScrollView* pages_ = nullptr;
    QList<ImageView*> photos_;
    View* bottomBar_ = nullptr;
    Label* caption_ = nullptr;
    Button* action_ = nullptr;
    QStringList urls_;
    QStringList captions_;
    int count_ = 0;
    int current_ = 0;
    bool displayActionButton_ = false;
};
