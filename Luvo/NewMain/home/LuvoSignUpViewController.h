// The form with which a logged-in user signs up for a contest: the sign-up period and the user's
// id, a mobile number, a QQ number, an age and an area chosen from the city picker. Fields take
// digits only (a pasted text too), up to 11, 16 and 3 of them, the age without a leading 0; the
// submit button is enabled once all four are filled. On success a dialog offers to go straight
// into the user's own room. The numbers typed are sent to the server and never logged.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoAreaViewController.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

class HttpRequestSignUpParam;

class LuvoSignUpViewController : public LuvoBaseViewController,
                                 public TextFieldDelegate,
                                 public LuvoAreaViewControllerDelegate,
                                 public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPhoneLength = 11;
    static constexpr int kQQLength = 16;
    static constexpr int kAgeLength = 3;

    explicit LuvoSignUpViewController(QObject* parent = nullptr);
    ~LuvoSignUpViewController() override;

    void setMatchTitle(const QString& title) { matchTitle_ = title; }
    void setSignUpTime(const QString& time) { signUpTime_ = time; }
    void setMatchId(int matchId) { matchId_ = matchId; }

    void onAreaButton();
    void onSubmitButton();
    void textFieldEditchange(TextField* textField);
    // Puts the form back (scroll and keyboard), as a touch outside the fields does.
    void touchesBegan();

    void textFieldDidBeginEditing(TextField* textField) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField* textField, TextRange range,
                                                                 const QString& string) override;
    void selectedArea(const QString& text) override;
    void clickedCancelButton() override;
    void clickedConfirmButton() override;

    TextField* phoneNumTextField() const { return phoneNumTextField_; }
    TextField* QQNumTextField() const { return QQNumTextField_; }
    TextField* ageTextField() const { return ageTextField_; }
    TextField* areaTextField() const { return areaTextField_; }
    Button* submitButton() const { return submitButton_; }
    ScrollView* bgScrollView() const { return bgScrollView_; }
    LuvoNoticeView* noticeView() const { return noticeView_.get(); }
    Label* signUpTimeValue() const { return signUpTimeLabel2_; }
    Label* idNumValue() const { return idNumLabel2_; }

protected:
    void viewDidLoad() override;

private:
    void buildViews();
    void settingBorder();
    void requestSignUp(const std::shared_ptr<HttpRequestSignUpParam>& param);
    void showNoticeView();
    void hideNoticeView();
    void fillBoundPhone();
    bool allFilled(const QString& phone, const QString& qq, const QString& age, const QString& area) const;

    QString matchTitle_;
    QString signUpTime_;
    int matchId_ = 0;

    ScrollView* bgScrollView_ = nullptr;
    View* bgView1_ = nullptr;
    View* bgView2_ = nullptr;
    Label* signUpTimeLabel2_ = nullptr;
    Label* idNumLabel2_ = nullptr;
    TextField* phoneNumTextField_ = nullptr;
    TextField* QQNumTextField_ = nullptr;
    TextField* ageTextField_ = nullptr;
    TextField* areaTextField_ = nullptr;
    Button* submitButton_ = nullptr;
    QList<View*> lines_;
    Retained<LuvoNoticeView> noticeView_;
};
