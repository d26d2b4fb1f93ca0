#include "Luvo/Setting/LuvoAboutMeViewController.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/image.h"
#include "platform/uikit/navigation_controller.h"

namespace {

constexpr QRectF kBackBtnFrame(10, 26, 40, 32);

} // namespace

LuvoAboutMeViewController::LuvoAboutMeViewController(QObject* parent) : LuvoBaseViewController(parent)
{}

void LuvoAboutMeViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setViewBackgroundColor(view(), Qt::white);
    imgViewPoster_ = new ImageView;
    imgViewPoster_->setObjectName(QStringLiteral("imgViewPoster"));
    imgViewPoster_->setContentMode(ContentMode::ScaleAspectFill);
    imgViewPoster_->setImage(Image::imageNamed(QStringLiteral("v40_app_guide_inch40_0.jpg")));
    addSubview(view(), imgViewPoster_);
    lblVersion_ = new Label;
    lblVersion_->setObjectName(QStringLiteral("lblVersion"));
    lblVersion_->setTextAlignment(Qt::AlignCenter);
    lblVersion_->setTextColor(Qt::white);
    lblVersion_->setText(luvo_tools_detail::localizedFormat("Version: %@", {Settings::shortVersion()}));
    addSubview(view(), lblVersion_);
    backBtn_ = new Button(kBackBtnFrame);
    backBtn_->setObjectName(QStringLiteral("backBtn"));
    backBtn_->setImageForState(Image::imageNamed(QStringLiteral("navigationbar_1")));
    backBtn_->addTarget(this, [this](Button*) { dismiss(); });
    addSubview(view(), backBtn_);
}

void LuvoAboutMeViewController::viewWillAppear(bool animated)
{
    LuvoBaseViewController::viewWillAppear(animated);
    // The poster fills the screen; the back button stands in for the bar.
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, false);
    viewWillLayoutSubviews();
}

void LuvoAboutMeViewController::viewWillLayoutSubviews()
{
    const QRectF bounds = viewBounds(view());
    setViewFrame(imgViewPoster_, bounds);
    setViewFrame(lblVersion_, QRectF(0, bounds.height() - 60, bounds.width(), 20));
}

void LuvoAboutMeViewController::dismiss()
{
    dismissViewController(true);
}
