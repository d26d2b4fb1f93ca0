#include "platform/uikit/alert_view.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

namespace {

using Log = std::vector<std::string>;

class Recorder : public AlertViewDelegate, public ActionSheetDelegate {
public:
    Log log;
    void alertViewClickedButtonAtIndex(AlertView* alert, int index) override
    {
        log.push_back("clicked " + std::to_string(index) + " tag " + std::to_string(alert->tag()) + " data " +
                      alert->userData().toString().toStdString());
    }
    void alertViewWillDismissWithButtonIndex(AlertView*, int index) override
    {
        log.push_back("willDismiss " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView*, int index) override
    {
        log.push_back("didDismiss " + std::to_string(index));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet*, int index) override
    {
        log.push_back("sheet " + std::to_string(index));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int index) override
    {
        log.push_back("sheet didDismiss " + std::to_string(index));
    }
};

using AlertTest = UIKitTest;

TEST_F(AlertTest, ButtonIndexesReachTheDelegateWithTagAndUserData)
{
    Recorder recorder;
    struct Case {
        QString cancel;
        QStringList others;
        int tapped;
        std::string title;
    };
    const std::vector<Case> cases{
        {"Cancel", {"A", "B"}, 0, "Cancel"},
        {"Cancel", {"A", "B"}, 2, "B"},
        {{}, {"A", "B"}, 0, "A"},
        {"Cancel", {}, 0, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.log.clear();
        QPointer<AlertView> alert = new AlertView("Title", "Message", &recorder, c.cancel, c.others);
        alert->setTag(-3);
        alert->setUserData(QString("room 7"));
        alert->show();
        EXPECT_EQ(alert->buttonTitleAtIndex(c.tapped).toStdString(), c.title);
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel.isNull() ? -1 : 0);
        ASSERT_TRUE(Touch::tap(window, QString("alertButton%1").arg(c.tapped)));
        const std::string index = std::to_string(c.tapped);
        EXPECT_EQ(recorder.log, (Log{"clicked " + index + " tag -3 data room 7", "willDismiss " + index}));
        advance(AlertView::kDismissDurationMs);
        EXPECT_EQ(recorder.log.back(), "didDismiss " + index);
        drainMainQueue();
        EXPECT_TRUE(alert.isNull()) << "a dismissed alert nobody holds goes";
    }
}

TEST_F(AlertTest, ShowingDoesNotBlockAndAddedButtonsCountOn)
{
    Recorder recorder;
    auto* alert = new AlertView("T", {}, &recorder, "Cancel");
    EXPECT_EQ(alert->addButtonWithTitle("Login"), 1);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    int handled = -1;
    alert->setClickedHandler([&](int index) { handled = index; });
    alert->show(); // returns at once
    EXPECT_TRUE(alert->isVisible());
    // Views under the alert get no touches.
    EXPECT_TRUE(isDescendantOfView(Touch::hitTest(window, {5, 5}), alert));
    Touch::tap(alert->buttonAtIndex(1));
    EXPECT_EQ(handled, 1);
}

TEST_F(AlertTest, DismissingFromCodeReportsOnlyTheDismissal)
{
    Recorder recorder;
    auto* alert = new AlertView("T", {}, &recorder, "Cancel", {"OK"});
    alert->show();
    alert->dismissWithClickedButtonIndex(65535, false);
    EXPECT_EQ(recorder.log, (Log{"willDismiss 65535", "didDismiss 65535"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertTest, ActionSheetCountsDestructiveFirstAndCancelLast)
{
    Recorder recorder;
    auto* sheet = new ActionSheet("Report", &recorder, "Cancel", "Delete", {"A", "B"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "A");
    int handled = -1;
    sheet->setClickedHandler([&](int index) { handled = index; });
    sheet->showInView(window->rootView());
    advance(ActionSheet::kAnimationDurationMs);
    ASSERT_TRUE(Touch::tap(window, QString("actionSheetButton2")));
    EXPECT_EQ(handled, 2);
    advance(ActionSheet::kAnimationDurationMs);
    EXPECT_EQ(recorder.log, (Log{"sheet 2", "sheet didDismiss 2"}));
}

} // namespace
