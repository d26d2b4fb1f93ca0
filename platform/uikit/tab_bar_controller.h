// Tabs: the tab bar item of a screen, the tab bar, and the tab bar controller base (selected index,
// view controllers, the delegate asked before a tab changes). The selected screen fills the view
// above the 49-point bar; a navigation stack holding a screen that hides the bottom bar hides it.
#pragma once

#include "platform/uikit/button.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view_controller.h"

class TabBarController;

class TabBarItem : public QObject {
    Q_OBJECT
public:
    TabBarItem(const QString& title, const ImagePtr& image, const ImagePtr& selectedImage, int tag,
               QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    ImagePtr image() const { return image_; }
    void setImage(const ImagePtr& image);
    ImagePtr selectedImage() const { return selectedImage_; }
    void setSelectedImage(const ImagePtr& image);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The title colours of all tab items (the platform's appearance proxy): normal and selected.
    static void setAppearanceTitleColor(const QColor& color, bool selected);
    static QColor appearanceTitleColor(bool selected);

signals:
    void changed();

private:
    QString title_;
    ImagePtr image_;
    ImagePtr selectedImage_;
    int tag_ = 0;
};

class TabBar : public View {
    Q_OBJECT
public:
    explicit TabBar(TabBarController* controller);

    ImagePtr backgroundImage() const { return background_; }
    void setBackgroundImage(const ImagePtr& image);
    ImagePtr selectionIndicatorImage() const { return indicator_; }
    void setSelectionIndicatorImage(const ImagePtr& image);
    // Tint of the selected item's image and title when no appearance colour is set.
    QColor selectedImageTintColor() const { return selectedTint_; }
    void setSelectedImageTintColor(const QColor& color);
    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);

    // One button per item, named "tab0", "tab1", ... (tests tap them by name).
    Button* buttonAtIndex(int index) const;
    void refresh();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

private:
    TabBarController* controller_;
    ImagePtr background_;
    ImagePtr indicator_;
    QColor selectedTint_ = SystemColor::kTint;
    QColor barTint_{248, 248, 248};
    std::vector<QPointer<Button>> buttons_;
};

class TabBarControllerDelegate : public Protocol {
public:
    // Optional: the tab changes when not answered.
    virtual bool tabBarControllerShouldSelectViewController(TabBarController* tabBarController,
                                                            ViewController* viewController)
    {
        notImplemented();
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController* tabBarController,
                                                         ViewController* viewController)
    {}
};

class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QObject* parent = nullptr);

    std::vector<ViewController*> viewControllers() const;
    void setViewControllers(const std::vector<ViewController*>& controllers, bool animated = false);
    int selectedIndex() const { return selectedIndex_; }
    // Changes the tab without asking the delegate (as the platform's setter does).
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);

    TabBar* tabBar();
    TabBarControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }

    bool isTabBarHidden() const { return tabBarHidden_; }
    void setTabBarHidden(bool hidden);

    // A tap on the tab: asks the delegate, changes the tab, tells the delegate.
    void tabTapped(int index);

protected:
    void loadView() override;
    std::vector<ViewController*> visibleChildren() const override;

private:
    void select(int index);
    void layoutContent();

    std::vector<QPointer<ViewController>> controllers_;
    int selectedIndex_ = -1;
    TabBar* tabBar_ = nullptr;
    bool tabBarHidden_ = false;
    WeakDelegate<TabBarControllerDelegate> delegate_;
};
