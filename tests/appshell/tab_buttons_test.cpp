// The row of text tabs: building, choosing, and what is ignored while the bar slides.
#include "Luvo/Common/JyTabBtns.h"
#include "tests/support/screen_test_kit.h"

namespace {

// Records each reported index in order, so a test can check both which choices were told and when.
class Listener : public QObject, public UITabBtnsDelegate {
public:
    QList<int> chosen;
    void onBtnTabbedIndex(JyInfoBtn*, int index) override { chosen << index; }
};

class TabButtonsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        parent = new View(QRectF(0, 0, 320, 400));
        window->setRootView(parent);
        tabs = new JyTabBtns;
        addSubview(parent, tabs);
    }
    View* parent = nullptr;
    JyTabBtns* tabs = nullptr;
    Listener listener;
};

TEST_F(TabButtonsTest, BuildsTheRowAcrossItsParent)
{
    // With no titles there is no row to build, and the result is empty.
    EXPECT_FALSE(tabs->createButtonsDelegate({}, &listener).has_value());
    const auto buttons = tabs->createButtonsDelegate({"A", "B", "C", "D"}, &listener);
    ASSERT_TRUE(buttons.has_value());
    ASSERT_EQ(buttons->size(), 4u);
    EXPECT_EQ(viewFrame(tabs), QRectF(0, 0, 320, 36));
    EXPECT_EQ(viewFrame((*buttons)[2]), QRectF(160, 0, 80, 36));
    // Four buttons share 320, so each is 80 wide; the 32 wide bar is centred under the first at
    // (80 - 32) / 2 = 24, and its bottom, 33 + 3, meets the row's at 36.
    EXPECT_EQ(viewFrame(tabs->focus()), QRectF(24, 33, 32, 3));
    EXPECT_EQ(tabs->index(), -1);
}

TEST_F(TabButtonsTest, AChoiceIsToldOnceTheBarHasSlid)
{
    tabs->createButtonsDelegate({"A", "B", "C", "D"}, &listener);
    // One past the last button and one before the first.
    for (int ignored : {4, -1})
        tabs->doAction(ignored);
    EXPECT_EQ(tabs->index(), -1);

    tabs->doAction(2);
    EXPECT_EQ(tabs->index(), 2);
    EXPECT_TRUE(listener.chosen.isEmpty()) << "not before the bar arrived";
    tap("tabButton3"); // while sliding: ignored
    settle(JyTabBtns::kSlideDurationMs);
    EXPECT_EQ(listener.chosen, QList<int>{2});
    EXPECT_EQ(viewFrame(tabs->focus()).left(), 160 + 24);

    // Choosing 2 again must neither report nor start a slide, or the tap on button 1 right after
    // it would be ignored and the list would lack its 1.
    tabs->doAction(2); // already chosen
    tap("tabButton1");
    settle(JyTabBtns::kSlideDurationMs);
    EXPECT_EQ(listener.chosen, (QList<int>{2, 1}));

    tabs->createButtonsDelegate({"X", "Y"}, &listener);
    EXPECT_EQ(tabs->index(), -1) << "a rebuilt row has no choice yet";
}

} // namespace
