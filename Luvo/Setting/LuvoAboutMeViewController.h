// The application's version over a poster picture, presented modally; its back button dismisses it.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QPointer>

class LuvoAboutMeViewController : public LuvoBaseViewController {
    Q_OBJECT
public:
    explicit LuvoAboutMeViewController(QObject* parent = nullptr);

    Label* lblVersion() const { return lblVersion_; }
    Button* backBtn() const { return backBtn_; }
    void dismiss();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    QPointer<ImageView> imgViewPoster_;
    QPointer<Label> lblVersion_;
    QPointer<Button> backBtn_;
};
