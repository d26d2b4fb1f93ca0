/*
 * Holds a fixed-size widget with a single owned root view laid over it, and renders the widget
 * tree to an image on request.
 */
#include "platform/window.h"

Window::Window(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Luvo"));
    setRootView(new QWidget);
}

void Window::setRootView(QWidget* view)
{
    if (root_ == view)
        return;
    // root_ is a QPointer, so a root already destroyed elsewhere reads as null and this does
    // nothing.
    delete root_;
    root_ = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(bounds());
    view->show();
}

void Window::setLandscape(bool landscape)
{
    if (landscape_ == landscape)
        return;
    landscape_ = landscape;
    setFixedSize(bounds().size());
}

QImage Window::snapshot()
{
    ensurePolished();
    return grab().toImage();
}

bool Window::saveScreenshot(const QString& path)
{
    return snapshot().save(path, "PNG");
}
