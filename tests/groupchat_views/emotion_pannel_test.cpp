// The room's one-page emoticon picker: its 7 x 5 grid of 45-point keys, the code a tap hands on,
// and nothing once its host has gone.
#include "Luvo/GroupChat/JyEmotionPannel.h"
#include "tests/groupchat_views/groupchat_views_fixture.h"

#include "platform/uikit/touch.h"

namespace {

class EmotionPannelTest : public ChatTableTest {};

TEST_F(EmotionPannelTest, GridAndTaps)
{
    // The panel goes into the same view, which the table would otherwise share; the pointer is
    // cleared because the fixture still holds it.
    delete chat;
    chat = nullptr;
    auto* panel = new JyEmotionPannel(QRectF(0, 343, 320, JyEmotionPannel::kHeight), controller->view());
    panel->show();
    auto host = std::make_unique<QObject>();
    QStringList chosen;
    panel->addTargetAndAction(host.get(), [&](const QString& code) { chosen << code; });
    const QStringList codes = JyEmotionPannel::getAllEmotions();
    for (int i = 0; i < 35; ++i) {
        auto* key = panel->findChild<QWidget*>(QStringLiteral("emotion%1").arg(i));
        ASSERT_NE(key, nullptr);
        // Keys fill the grid row by row, one point in from the left: key 8 is in column 1 of row
        // 1, at (46, 45).
        EXPECT_EQ(viewFrame(key), QRectF(45 * (i % 7) + 1, 45 * (i / 7), 45, 45)) << i;
    }
    settle(100);
    screenshot("groupchat", "emoticon_panel");
    Touch::tap(panel->findChild<QWidget*>("emotion0"));
    Touch::tap(panel->findChild<QWidget*>("emotion34"));
    EXPECT_EQ(chosen, (QStringList{codes[0], codes[34]}));
    EXPECT_EQ(chosen[0], QString::fromUtf8("/鼓掌"));
    // The action lives as long as its host, so the next tap finds nobody to call and the list
    // stays at two codes.
    host.reset();
    Touch::tap(panel->findChild<QWidget*>("emotion1"));
    EXPECT_EQ(chosen.size(), 2);
}

} // namespace
