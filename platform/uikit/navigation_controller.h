// Navigation: bar button items, the navigation item of each screen, the navigation bar, and the
// navigation controller with its stack, push and pop transitions and the swipe-back gesture.
//
// The bar shows the top screen's item: its title (or title view) in the middle, its left item (or,
// without one and below the root, a back button that pops) and its right item. The content of
// the top screen fills the controller's view below the bar (y 64 while the bar shows).
#pragma once

#include "platform/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/colors.h"
#include "platform/uikit/label.h"
#include "platform/uikit/protocol.h"
#include "platform/uikit/view_controller.h"

#include <QFont>

#include <optional>

class NavigationController;

class BarButtonItem : public QObject {
    Q_OBJECT
public:
    // A text item (initWithTitle:style:target:action:); the action runs on a tap.
    BarButtonItem(const QString& title, std::function<void()> action, QObject* parent = nullptr);
    // An item showing the caller's view (initWithCustomView:), typically a Button with its own action.
    explicit BarButtonItem(QWidget* customView, QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QWidget* customView() const { return customView_.get(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);
    // Moves a text item's title (setTitlePositionAdjustment:forBarMetrics:).
    QPointF titlePositionAdjustment() const { return titleAdjustment_; }
    void setTitlePositionAdjustment(const QPointF& adjustment);
    // Runs the action as a tap would.
    void trigger();

signals:
    void changed();

private:
    QString title_;
    std::function<void()> action_;
    Retained<QWidget> customView_;
    bool enabled_ = true;
    QColor tint_;
    QPointF titleAdjustment_;
};

class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(const QString& title = {}, QObject* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QWidget* titleView() const { return titleView_.get(); }
    void setTitleView(QWidget* view);
    // The item becomes the navigation item's child; nullptr removes it.
    BarButtonItem* leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(BarButtonItem* item);
    BarButtonItem* rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(BarButtonItem* item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    void take(QPointer<BarButtonItem>& slot, BarButtonItem* item);

    QString title_;
    Retained<QWidget> titleView_;
    QPointer<BarButtonItem> left_;
    QPointer<BarButtonItem> right_;
    bool hidesBackButton_ = false;
};

class NavigationBar : public View {
    Q_OBJECT
public:
    explicit NavigationBar(NavigationController* controller);

    QColor barTintColor() const { return barTint_; }
    void setBarTintColor(const QColor& color);
    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);
    ImagePtr backgroundImage() const { return background_; }
    void setBackgroundImage(const ImagePtr& image);
    ImagePtr shadowImage() const { return shadow_; }
    // An empty image hides the hairline under the bar.
    void setShadowImage(const ImagePtr& image);
    QColor titleColor() const { return titleColor_; }
    QFont titleFont() const { return titleFont_; }
    // titleTextAttributes: colour and font of the title.
    void setTitleTextAttributes(const QColor& color, const QFont& font);

    // What shows now (tests): the title label and the buttons made for the items.
    Label* titleLabel() const { return titleLabel_; }
    QWidget* leftView() const { return leftView_; }
    QWidget* rightView() const { return rightView_; }

    // Shows the item of the top screen (again on the next turn of the main loop after the item
    // changes).
    void refresh();

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    void layoutSubviews() override;

private:
    QWidget* viewForItem(BarButtonItem* item, const QString& name);
    void clearItemViews();
    void refreshLater();

    NavigationController* controller_;
    QColor barTint_{248, 248, 248};
    QColor tint_ = SystemColor::kTint;
    ImagePtr background_;
    ImagePtr shadow_;
    bool hasShadowImage_ = false;
    QColor titleColor_ = Qt::black;
    QFont titleFont_;
    Label* titleLabel_;
    QPointer<QWidget> titleView_;
    QPointer<QWidget> leftView_;
    QPointer<QWidget> rightView_;
    std::vector<QPointer<QWidget>> ownItemViews_;
    QPointer<NavigationItem> watched_;
    bool refreshPending_ = false;
};

class GestureRecognizer;

class GestureRecognizerDelegate : public Protocol {
public:
    // Optional: the gesture may begin when not answered.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer)
    {
        notImplemented();
        return true;
    }
};

// The stand-in of a gesture recognizer: it is enabled or not and asks its delegate before it
// begins; what the gesture does is its owner's.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    explicit GestureRecognizer(QObject* parent = nullptr) : QObject(parent) {}
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    GestureRecognizerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    // Enabled, and the delegate lets it begin.
    bool shouldBegin();

private:
    bool enabled_ = true;
    WeakDelegate<GestureRecognizerDelegate> delegate_;
};

class NavigationControllerDelegate : public Protocol {
public:
    virtual void navigationControllerWillShowViewControllerAnimated(NavigationController* navigationController,
                                                                    ViewController* viewController, bool animated)
    {}
    virtual void navigationControllerDidShowViewControllerAnimated(NavigationController* navigationController,
                                                                   ViewController* viewController, bool animated)
    {}
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    static constexpr qint64 kTransitionDurationMs = 350;

    explicit NavigationController(ViewController* rootViewController = nullptr, QObject* parent = nullptr);

    std::vector<ViewController*> viewControllers() const;
    void setViewControllers(const std::vector<ViewController*>& controllers, bool animated = false);
    ViewController* topViewController() const;
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    virtual void pushViewController(ViewController* controller, bool animated);
    // Returns the popped controller (released unless the caller gives it a parent), or nullptr at
    // the root.
    virtual ViewController* popViewController(bool animated);
    std::vector<ViewController*> popToRootViewController(bool animated);
    std::vector<ViewController*> popToViewController(ViewController* controller, bool animated);

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    NavigationControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }
    GestureRecognizer* interactivePopGestureRecognizer() const { return popGesture_; }
    // The edge-swipe stand-in: pops, animated, when the gesture is enabled and may begin.
    bool swipeBack();
    bool isInTransition() const { return transition_.has_value(); }
    // Where the top screen's view goes.
    QRectF contentFrame() const;

protected:
    void loadView() override;
    void viewWillLayoutSubviews() override { layoutContent(); }
    std::vector<ViewController*> visibleChildren() const override;

private:
    struct Transition {
        QPointer<ViewController> from, to;
        bool animated = false;
        bool push = true;
        std::vector<QPointer<ViewController>> released;
    };
    void transition(ViewController* from, ViewController* to, bool push, bool animated,
                    std::vector<ViewController*> released);
    void finishTransition();
    void layoutContent();
    void placeContent(ViewController* controller, std::optional<QRectF> frame = std::nullopt);
    void updateTabBar();
    bool onScreen() const;

    std::vector<QPointer<ViewController>> stack_;
    NavigationBar* bar_ = nullptr;
    bool barHidden_ = false;
    WeakDelegate<NavigationControllerDelegate> delegate_;
    GestureRecognizer* popGesture_;
    std::optional<Transition> transition_;
    TaskHandle transitionEnd_;
};
