// The platform's photo browser: full-screen photos side by side, one page each, swiped through;
// it asks its delegate how many photos there are and the address of each, and leaves the loading
// of an address into a view to the loader it is given. It fills the screen, the navigation bar
// hidden while it shows (the screen it goes back to has its own bar again); its close button pops
// it.
//
//   auto* browser = new PhotoBrowser(this, [](ImageView* view, const QString& url) { load(view, url); });
//   browser->setInitialPageIndex(3);
//   nav->pushViewController(browser, true);
//
// Main thread only.
#pragma once

#include "platform/uikit/protocol.h"
#include "platform/uikit/view_controller.h"

#include <functional>

class ImageView;
class PhotoBrowser;
class ScrollView;

class PhotoBrowserDelegate : public Protocol {
public:
    virtual int numberOfPhotosInPhotoBrowser(PhotoBrowser* browser) { return 0; }
    // The photo's address; a null text for an index beyond the end.
    virtual QString photoBrowserPhotoAtIndex(PhotoBrowser* browser, int index) { return {}; }
};

class PhotoBrowser : public ViewController {
    Q_OBJECT
public:
    using Loader = std::function<void(ImageView* view, const QString& url)>;

    PhotoBrowser(PhotoBrowserDelegate* delegate, Loader loader, QObject* parent = nullptr);

    void setInitialPageIndex(int index) { current_ = index; }
    int currentPageIndex() const { return current_; }
    // Shows page `index` (clamped to the photos).
    void setCurrentPageIndex(int index);
    int photoCount() const { return count_; }
    // The addresses the browser was given, by page.
    const QStringList& photoUrls() const { return urls_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    WeakDelegate<PhotoBrowserDelegate> delegate_;
    Loader loader_;
    ScrollView* pages_ = nullptr;
    QStringList urls_;
    int count_ = 0;
    int current_ = 0;
};
