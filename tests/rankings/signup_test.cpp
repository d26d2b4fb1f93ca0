// The contest sign-up form: what each field takes as it is typed or pasted, when the submit button
// is on, the checks on submit, the server's answers, and the way into the stage and back.
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
#include "Luvo/NewMain/home/LuvoSignUpViewController.h"
#include "devserver/areas/contest_handlers.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/rankings/rankings_fixture.h"

#include <gmock/gmock.h>

using luvo::devserver::Reply;
namespace dev = luvo::devserver;

namespace {

// Opens the sign-up form the way a user does, from the contest's details, and then types into it,
// submits it and reads back the requests the devserver received. openForm() comes first in each
// test: it also sets the details screen, whose navigation stack the form sits on and which the
// success test returns to. fill() puts in a whole entry, and the tests vary single fields or queue
// the server's answer. The user is logged in after the base SetUp, since that one resets the
// client to a guest.
class SignUpTest : public RankingsTest {
protected:
    void SetUp() override
    {
        RankingsTest::SetUp();
        logIn();
    }
    LuvoSignUpViewController* openForm()
    {
        auto info = std::make_shared<CompetitionInfo>();
        info->matchId = 7;
        info->canEnter = 1;
        details = openScreen(new LuvoCompetitionDetailsViewController(info));
        // The play list being filled shows that the details have loaded, and only then is the
        // sign-up button pressed.
        waitFor([&] { return !details->playList().isEmpty(); });
        details->onBtnSignup();
        settle();
        auto* form = qobject_cast<LuvoSignUpViewController*>(details->navigationController()->topViewController());
        // A fatal assertion can't be used in a function that returns a value, so this one only
        // records the failure and each caller asserts on the returned pointer before using it.
        EXPECT_NE(form, nullptr);
        return form;
    }
    // Types `text` at the end of `field` as one insertion (a paste when longer than one character).
    static void enter(TextField* field, const QString& text)
    {
        field->becomeFirstResponder();
        // The cursor goes to the end so that the text is appended to whatever setText() left in
        // the field: "138" and a typed "5" are tried as "1385".
        field->setCursorPosition(int(field->text().size()));
        field->insertText(text);
    }
    // Types each number one character at a time, so every digit passes the field's own check as it
    // would from a keyboard. An empty string types nothing and leaves its field as it was.
    void fill(LuvoSignUpViewController* form, const QString& phone, const QString& qq, const QString& age)
    {
        for (auto [field, text] : {std::pair{form->phoneNumTextField(), phone}, std::pair{form->QQNumTextField(), qq},
                                   std::pair{form->ageTextField(), age}})
            for (const QChar c : text)
                enter(field, QString(c));
        // The area refuses typed text, so it is set through the call that takes the picker's
        // choice. It comes last, after the numbers are in.
        form->selectedArea(QStringLiteral("广东广州"));
    }

    LuvoCompetitionDetailsViewController* details = nullptr;
};

TEST_F(SignUpTest, FieldsTakeDigitsOnlyUpToTheirLengthsAndTheAreaOnlyFromThePicker)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "报名--新秀大赛");
    EXPECT_EQ(form->idNumValue()->text(), "7");
    EXPECT_FALSE(form->submitButton()->isEnabled());
    struct Case {
        const char* name;
        TextField* field;
        QString before, typed, after;
    };
    // Each row is a starting text, one insertion and the text expected afterwards. A refused
    // insertion is dropped whole: pasting "12a" leaves the field empty and not "12". The limits
    // are 11 digits for the phone, 16 for QQ and 3 for the age, each tried at or just past its
    // edge.
    const Case cases[] = {
        {"a letter", form->phoneNumTextField(), "", "a", ""},
        {"a pasted text with a letter", form->phoneNumTextField(), "", "12a", ""},
        {"a pasted number", form->phoneNumTextField(), "", "138", "138"},
        {"a space", form->phoneNumTextField(), "138", " ", "138"},
        {"the eleventh digit", form->phoneNumTextField(), "1380013800", "0", "13800138000"},
        {"a twelfth digit", form->phoneNumTextField(), "13800138000", "5", "13800138000"},
        {"the seventeenth QQ digit", form->QQNumTextField(), "1234567890123456", "7", "1234567890123456"},
        {"a leading 0 of the age", form->ageTextField(), "", "0", ""},
        {"a fourth age digit", form->ageTextField(), "123", "4", "123"},
        {"the third age digit", form->ageTextField(), "12", "3", "123"},
        {"typing into the area", form->areaTextField(), "", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the form's fields, so each one sets its own start and doesn't build on
        // the row before.
        c.field->setText(c.before);
        enter(c.field, c.typed);
        EXPECT_EQ(c.field->text(), c.after);
    }
    screenshot("discover", "contest_signup");
}

TEST_F(SignUpTest, AFocusedFieldLiftsTheFormWithoutCuttingARowUnderTheBar)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    for (TextField* field : {form->phoneNumTextField(), form->QQNumTextField(), form->ageTextField()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->becomeFirstResponder();
        settle();
        const qreal lift = form->bgScrollView()->contentOffset().y();
        EXPECT_GT(lift, 0);
        // The id row is whole below the bar; the sign-up time row above it is whole above or under it.
        const QRectF id = convertRect(viewBounds(form->idNumValue()), form->idNumValue(), form->view());
        // Passes when the id row is at the very top or leaves at least one row's height above it.
        // With rows 40 high, a top of 0 or 40 passes, while 20 fails because the row above would
        // show only its lower half.
        EXPECT_TRUE(id.top() == 0 || id.top() >= id.height()) << "the id row's top at " << id.top();
        const QRectF focused = convertRect(viewBounds(field), field, form->view());
        // The focused field has to end above the keyboard, so its bottom is measured in the form's
        // coordinates against the view's height less the keyboard's.
        EXPECT_LE(focused.bottom(), viewBounds(form->view()).height() - Keyboard::height());
        form->touchesBegan();
        settle();
    }
    form->phoneNumTextField()->becomeFirstResponder();
    settle();
    screenshot("discover", "contest_signup_focused");
}

TEST_F(SignUpTest, TheSubmitButtonNeedsEveryFieldAndTheChecksOnSubmitStopBadNumbers)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    fill(form, "13800138000", "1234", "");
    // Phone, QQ and area filled, the age empty: choosing the area enables the button.
    EXPECT_TRUE(form->submitButton()->isEnabled());
    // Position 11 is the end of the number, so deleting backward takes the last digit and leaves
    // "1380013800", ten digits, with the age still empty.
    form->phoneNumTextField()->setCursorPosition(11);
    form->phoneNumTextField()->deleteBackward();
    EXPECT_FALSE(form->submitButton()->isEnabled());
    enter(form->phoneNumTextField(), "0");
    enter(form->ageTextField(), "2");
    EXPECT_TRUE(form->submitButton()->isEnabled());

    // Four QQ digits are enough to turn the button on but not to pass the check on submit, which
    // wants 5 to 16. The submission stops there, before any request.
    form->onSubmitButton();
    EXPECT_TRUE(showsText("QQ号为5~16位数字"));
    EXPECT_TRUE(requests(dev::kFuncSignUp).isEmpty());
    // This number has the right length and is still refused. The QQ number is still "1234", so
    // seeing the phone's message shows that the phone is checked first.
    form->phoneNumTextField()->setText("12345678901");
    form->onSubmitButton();
    EXPECT_TRUE(showsText("请输入正确的手机号码"));
    EXPECT_TRUE(requests(dev::kFuncSignUp).isEmpty());
}

TEST_F(SignUpTest, TheServersRefusalsKeepTheFormAndSendWhatWasTyped)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    fill(form, "13800138000", "12345", "22");
    struct Case {
        int tagCode;
        const char* toast;
    };
    // Three codes have a message of their own. The last is none of these and must fall back to the
    // general failure text.
    for (const Case& c :
         {Case{dev::kTagCodeNoSuchMatch, "没有找到这个比赛"}, Case{dev::kTagCodeSignedUp, "你已经报过名了"},
          Case{dev::kTagCodeSignUpOver, "报名已结束"}, Case{2220099, "提交失败"}}) {
        SCOPED_TRACE(c.tagCode);
        devServer().queueFuncReply(dev::kFuncSignUp, Reply::json({{"TagCode", c.tagCode}}));
        // The server keeps the requests of earlier rows, so the wait below looks for exactly one
        // more than before this submission.
        const qsizetype before = requests(dev::kFuncSignUp).size();
        form->onSubmitButton();
        waitFor(
            [&] { return requests(dev::kFuncSignUp).size() == before + 1 && showsText(QString::fromUtf8(c.toast)); });
        advance(3'000);
        // The typed number is still there after three more seconds, so a refusal neither closes
        // nor empties the form and the next row can submit it again.
        EXPECT_EQ(form->phoneNumTextField()->text(), "13800138000");
    }
    const dev::Request sent = requests(dev::kFuncSignUp).last();
    EXPECT_EQ(sent.parameter.value("phone").toString(), "13800138000");
    EXPECT_EQ(sent.parameter.value("qq").toString(), "12345");
    EXPECT_EQ(sent.parameter.value("age").toString(), "22");
    EXPECT_EQ(sent.parameter.value("city").toString(), "广东广州");
    EXPECT_EQ(sent.parameter.value("matchId").toInt(), 7);
}

TEST_F(SignUpTest, SuccessGoesOnStageWithDetailsUnderneath)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    fill(form, "13800138000", "12345", "22");
    // The real answer: the dialog; going on stage leaves the form off the stack, so leaving the
    // room comes back to the details, which then read "已报名".
    const qsizetype sentBefore = requests(dev::kFuncSignUp).size();
    form->onSubmitButton();
    waitFor([&] { return requests(dev::kFuncSignUp).size() == sentBefore + 1; });
    // The server counts the request before the form has handled the answer, so the end of the
    // loading view is awaited separately before the dialog is looked for.
    waitFor([&] { return form->loadingView() == nullptr; });
    ASSERT_NE(form->noticeView(), nullptr);
    screenshot("discover", "contest_signup_success");
    form->clickedConfirmButton();
    settle();
    EXPECT_EQ(app.calls.last(), "enterVideoChatRoom 7");
    ASSERT_EQ(details->navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(details->navigationController()->topViewController(), details);
    // An empty screen stands for the room: pushing and popping it makes the details appear again,
    // which is what leads them to show the new state.
    details->navigationController()->pushViewController(new ViewController, false);
    settle();
    details->navigationController()->popViewController(false);
    settle();
    waitFor([&] { return rightTitle(details) == "已报名 (off)"; });
}

TEST_F(SignUpTest, TheAreaPickerOpensOverTheFormAndItsChoiceFillsTheArea)
{
    LuvoSignUpViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    form->onAreaButton();
    settle();
    EXPECT_NE(qobject_cast<LuvoAreaViewController*>(form->navigationController()->topViewController()), nullptr);
    // The choice is delivered by a direct call while the picker is still on top, so this checks
    // how the form takes a choice and not the picker's own list.
    form->selectedArea(QStringLiteral("北京"));
    EXPECT_EQ(form->areaTextField()->text(), "北京");
}

} // namespace
