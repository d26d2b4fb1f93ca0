// The splash screen: a promotion picture named by the remote configuration, or the package's
// splash animation, played once. Shown from launch until the main launch hands its view to the
// root controller, which fades it out. Main thread.
#pragma once

#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

class LuvoSplashViewController : public ViewController {
    Q_OBJECT
public:
    // `path`: the picture file to show; null for the package animation.
    explicit LuvoSplashViewController(const QString& path, QObject* parent = nullptr);

    QVariantMap launchOptions() const { return launchOptions_; }
    void setLaunchOptions(const QVariantMap& options) { launchOptions_ = options; }
    bool prefersStatusBarHidden() const { return true; }

    QString strImgLocal() const { return strImgLocal_; }
    ImageView* imageView() const { return imageView_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void playPackageAnimation();

    QString strImgLocal_;
    QPointer<ImageView> imageView_;
    QVariantMap launchOptions_;
};
