// The tools that touch views and pictures: the offline toast, the controller of a view, finding a
// view by class, turning a picture upright.
#include "Luvo/CommonTools/LuvoTools.h"

#include "Luvo/Common/ToastView.h"

#include "platform/string_table.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

namespace {

QWidget* firstDescendantOfClass(const QWidget* parent, const QString& className)
{
    for (QWidget* child : subviews(parent)) {
        if (QString::fromLatin1(child->metaObject()->className()) == className)
            return child;
        if (QWidget* found = firstDescendantOfClass(child, className))
            return found;
    }
    return nullptr;
}

} // namespace

bool LuvoTools::checkNetworkConnection()
{
    if (isNetworkConnection())
        return true;
    // The toast owns itself once shown.
    (new ToastView(keyWindow(), localizedString(QStringLiteral("NoNetwork"))))->show();
    return false;
}

ViewController* LuvoTools::viewController(const QWidget* view)
{
    if (!view)
        return nullptr;
    for (const QWidget* ancestor = superview(view); ancestor; ancestor = superview(ancestor)) {
        if (ViewController* controller = viewControllerOfView(ancestor))
            return controller;
    }
    return nullptr;
}

QWidget* LuvoTools::viewWithDescriptionDescription(const QWidget* root, const QString& className)
{
    return root ? firstDescendantOfClass(root, className) : nullptr;
}

ImagePtr LuvoTools::rotateImage(const ImagePtr& image)
{
    if (!image || image->imageOrientation() == QImageIOHandler::TransformationNone)
        return image;
    // Every orientation the image type can hold is one of the eight the platform defines, so
    // there is no invalid orientation to refuse here.
    return Image::create(image->uprightBitmap(), image->scale());
}
