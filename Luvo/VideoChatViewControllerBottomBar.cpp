// The room's side of its bottom bar: the feature with its host (the gift panel, the chat tabs, the
// usage notice, the speech input's end, the sunshine button in the bar's row), and the gift count and
// target lists the bar shows for the gift panel.
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomGifts/LuvoRoomGiftPanel.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"
#include "Luvo/VideoChatViewController.h"

#include <iterator>

namespace {

constexpr int kGiftCounts[] = {1, 5, 10, 20, 50, 99, 100, 300, 520, 999, 1314, 3344};
const char* const kGiftCountDescs[] = {"",       "",       "",         "",           "(V)",        "(心)",
                                       "(笑脸)", "(LOVE)", "(爱之箭)", "(比翼双飞)", "(一生一世)", "(生生世世)"};

} // namespace

// What the bottom bar asks of the room: the gift panel, the chat tabs, the usage notice, the speech
// input's end, the sunshine button in its row and the gift lists' choices.
class VideoChatViewController::BottomBarHost : public RoomBottomBarHost {
public:
    explicit BottomBarHost(VideoChatViewController* room) : room_(room) {}

    void showHideGiftPanel(bool show) override { room_->showHideGiftPanel(show); }
    void onPublicChatBtnClicked() override { room_->onPublicChatBtnClicked(); }
    void onPrivateChatBtnClicked() override { room_->onPrivateChatBtnClicked(); }
    bool showChatWarning() override { return room_->showChatWarning(); }
    void speechStarted() override { room_->bShowGuideView_ = true; }
    void speechEnded(const QString& error) override { room_->onEndTheError(nullptr, error); }
    QWidget* rowButton() const override { return room_->redPackets_ ? room_->redPackets_->sunShineBtn() : nullptr; }
    void listItemChosen(int listType, int row) override { room_->giftListItemChosen(listType, row); }

private:
    VideoChatViewController* room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeBottomBar()
{
    bottomBarHost_ = std::make_shared<BottomBarHost>(this);
    auto bar = std::make_shared<RoomBottomBar>();
    bar->setHost(bottomBarHost_.get());
    bottomBar_ = bar.get();
    return bar;
}

// --- The gift panel's lists, shown by the bar ---------------------------------------------------------

int VideoChatViewController::giftCountForRow(int row)
{
    return row >= 0 && row < int(std::size(kGiftCounts)) ? kGiftCounts[row] : 0;
}

void VideoChatViewController::onGiftCountBtnClicked()
{
    QStringList rows;
    for (int i = 0; i < int(std::size(kGiftCounts)); ++i)
        rows << QStringLiteral("%1 %2").arg(kGiftCounts[i]).arg(QString::fromUtf8(kGiftCountDescs[i]));
    bottomBar_->showPopoverForView(gifts_->panel()->giftCountBtn(), rows, 150, RoomBottomBar::kListGiftCount);
}

void VideoChatViewController::onGiftTargetBtnClicked()
{
    QStringList names;
    for (const std::shared_ptr<UserInfo>& user : roomState().giftToArray)
        names << user->nickname;
    bottomBar_->showPopoverForView(gifts_->panel()->giftTargetBtn(), names, 160, RoomBottomBar::kListGiftTarget);
}

void VideoChatViewController::giftListItemChosen(int listType, int row)
{
    RoomState* state = &roomState();
    switch (listType) {
    case RoomBottomBar::kListGiftCount:
        if (giftCountForRow(row) <= 0)
            return;
        giftCount_ = giftCountForRow(row);
        if (gifts_)
            gifts_->setPanelCount(giftCount_);
        break;
    case RoomBottomBar::kListGiftTarget:
        if (row < 0 || row >= state->giftToArray.size())
            return;
        selGiftToIndex_ = row;
        setTargetLabel(state->giftToArray[row]->nickname);
        break;
    default: break;
    }
}
