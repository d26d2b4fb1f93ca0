// Every short-video tag as wrapped rows of framed buttons. A tap hands the tag's dictionary on;
// the short-video list of a tag opens from there once it exists.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/scroll_view.h"

#include <QPointer>
#include <QVariantList>

#include <functional>

class LuvoMoreCategoriesViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    static constexpr qreal kMargin = 11;
    static constexpr qreal kRowStep = 45;
    static constexpr qreal kButtonHeight = 32;

    explicit LuvoMoreCategoriesViewController(QObject* parent = nullptr);

    ScrollView* scrollView() const { return scrollView_; }
    const QVariantList& categories() const { return categories_; }

    // Frames of buttons with the given title widths in a view `width` wide.
    static QList<QRectF> layoutFrames(const QList<qreal>& titleWidths, qreal width);

    void requestCategories();
    void onCategoryButtons(Button* button);
    // Hears the tag dictionary of a tapped button.
    std::function<void(const QVariantMap& category)> onCategorySelected;

protected:
    void viewDidLoad() override;

private:
    void layoutCategories();

    QPointer<ScrollView> scrollView_;
    QVariantList categories_;
};
