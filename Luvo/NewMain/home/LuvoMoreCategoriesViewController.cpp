#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "platform/string_table.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/image.h"

#include <QFontMetricsF>
#include <QImage>

namespace {

constexpr int kFontSize = 16;
const QColor kButtonBorder(229, 229, 229);

QFont tagFont()
{
    QFont font;
    font.setPixelSize(kFontSize);
    return font;
}

} // namespace

LuvoMoreCategoriesViewController::LuvoMoreCategoriesViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoMoreCategoriesViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("更多标签")));
    scrollView_ = new ScrollView(viewBounds(view()));
    setAutoresizingMask(scrollView_, kAutoresizingFlexibleSize);
    scrollView_->setObjectName(QStringLiteral("categoryScroll"));
    addSubview(view(), scrollView_);
    requestCategories();
}

void LuvoMoreCategoriesViewController::requestCategories()
{
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("正在加载...")));
    auto param = std::make_shared<HttpRequestHotShotsCategoryParam>();
    param->more = 1;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseHotShotsCategoryResult& reply) {
            hideLoadingView();
            categories_ = reply.tagList;
            layoutCategories();
        },
        [this](const LuvoRequest::Failure& failure) {
            hideLoadingView();
            if (!LuvoRequest::isTokenRefused(failure)) // else the invalid-login alert speaks
                showToastView(localizedString(QStringLiteral("Loading Failed")));
        });
}

QList<QRectF> LuvoMoreCategoriesViewController::layoutFrames(const QList<qreal>& titleWidths, qreal width)
{
    QList<QRectF> frames;
    qreal x = kMargin;
    qreal y = kMargin;
    for (qreal titleWidth : titleWidths) {
        const qreal w = titleWidth + 28;
        if (x + w + kMargin > width - kMargin) {
            x = kMargin;
            y += kRowStep;
        }
        frames.append(QRectF(x, y, w, kButtonHeight));
        x += w + kMargin;
    }
    return frames;
}

void LuvoMoreCategoriesViewController::layoutCategories()
{
    QImage grey(2, 2, QImage::Format_RGB32);
    grey.fill(LuvoPalette::kSecondaryText);
    const ImagePtr highlighted = Image::create(grey);
    const QFontMetricsF metrics(tagFont());
    QList<qreal> widths;
    for (const QVariant& category : std::as_const(categories_))
        widths.append(metrics.horizontalAdvance(category.toMap().value(QStringLiteral("tagName")).toString()));
    const QList<QRectF> frames = layoutFrames(widths, viewFrame(view()).width());
    qreal bottom = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const QString name = categories_[i].toMap().value(QStringLiteral("tagName")).toString();
        auto* button = new Button(frames[i]);
        button->setObjectName(QStringLiteral("category%1").arg(i));
        button->setTitleForState(name);
        button->setTitleForState(name, ControlStateHighlighted);
        button->setTitleFont(tagFont());
        button->setTitleColorForState(LuvoPalette::kSecondaryText);
        button->setTitleColorForState(LuvoPalette::kDarkText, ControlStateHighlighted);
        button->setBackgroundImageForState(highlighted, ControlStateHighlighted);
        ViewLayer::of(button)->setCornerRadius(4);
        ViewLayer::of(button)->setBorderWidth(1.0);
        ViewLayer::of(button)->setBorderColor(kButtonBorder);
        setClipsToBounds(button, true);
        setViewTag(button, i);
        button->addTarget(this, [this](Button* sender) { onCategoryButtons(sender); });
        addSubview(scrollView_, button);
        bottom = frames[i].bottom();
    }
    scrollView_->setContentSize(QSizeF(viewFrame(scrollView_).width(), bottom + kMargin));
}

void LuvoMoreCategoriesViewController::onCategoryButtons(Button* button)
{
    const int index = viewTag(button);
    if (index < 0 || index >= categories_.size())
        return;
    if (onCategorySelected)
        onCategorySelected(categories_[index].toMap());
}
