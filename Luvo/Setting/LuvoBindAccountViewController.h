// The bound-accounts screen: three rows (QQ, Sina Weibo, phone) with the server's links merged with
// the tokens this device holds (AccountBindingManager), refreshed on every appearance. A row binds,
// offers re-authorisation or unbinding by its status; the phone row opens the phone-entry screen
// or the unbind-phone view. While on screen it is the delegate of the Sina Weibo and QQ adapters,
// which link what it authorises. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/OpenSDK/AccountBindingManager.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "platform/uikit/alert_view.h"

#include <QPointer>

#include <optional>

class Button;
class ImageView;
class Label;
class ScrollView;
class View;

class LuvoBindAccountViewController : public LuvoBaseViewController,
                                      public OtherPlatformBindingDelegate,
                                      public LuvoNoticeViewDelegate,
                                      public ActionSheetDelegate {
    Q_OBJECT
public:
    explicit LuvoBindAccountViewController(QObject* parent = nullptr);

    const std::optional<QList<BindingInfo>>& bindAccounts() const { return bindAccounts_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    void gettingBindAccounts();
    void reloadViews();
    void showHideExplaintion();
    void onBtnMaskQQ();
    void onBtnMaskWB();
    void onBtnMaskPhone();
    void showNoticeViewContentConfirmTitleCancelTitleTagWarning(const QString& content, const QString& confirmTitle,
                                                                const QString& cancelTitle, int tag, bool warning);
    void hideNoticeView();

    void clickedConfirmButton() override;
    void clickedCancelButton() override;
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    void otherPlatformDidAutherized(OtherPlatformAuth* auth) override;
    void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& message) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    struct Row {
        ImageView* icon = nullptr;
        Label* name = nullptr;
        Label* text = nullptr;
        Button* mask = nullptr;
    };
    Row makeRow(QWidget* frame, qreal y, const QString& image, const QString& name, const QString& objectName);
    void onPlatformRow(int index);
    void setAdapterDelegates(bool set);
    static QString accountName(int type);

    std::optional<QList<BindingInfo>> bindAccounts_;
    QPointer<LuvoNoticeView> noticeView_;
    ScrollView* scrollView_ = nullptr;
    View* frame1_ = nullptr;
    View* frame2_ = nullptr;
    View* horizontalLine_ = nullptr;
    Row rows_[3];
    Label* lblExplaination_ = nullptr;
};
