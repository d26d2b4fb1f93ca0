// One row of the room's news stage: the host's avatar (a tap opens the host's card), the post
// view of a news item and its send mark: a moving arrow while the post is sent, a failure mark
// whose tap offers the resend.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "platform/uikit/table_view.h"

#include <QPointer>

#include <memory>

class Button;
class ImageView;
class LuvoNewsPostActions;
class RoomNewsObject;

class RoomNewsTableViewCell : public TableViewCell, public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "RoomNewsTableViewCell";

    explicit RoomNewsTableViewCell(const QString& reuseIdentifier = QLatin1String(kReuseIdentifier));

    // The room's host: avatar, placeholder by gender (1 a man) and the card to open.
    void setHost(int userId, const QString& headIconUrl, int gender);
    void updateWithObject(const std::shared_ptr<RoomNewsObject>& item, LuvoNewsPostActions* actions);
    void updateSendState();

    void onHeadIconBtnClicked();
    void onErrorBtnClicked();
    // LuvoNoticeViewDelegate
    void clickedCancelButton() override;
    void clickedConfirmButton() override;

    std::shared_ptr<RoomNewsObject> object() const { return obj_; }
    Button* headButtoun() const { return headButtoun_; }
    QWidget* newsContentView() const { return contentView_; }
    ImageView* sendImageView() const { return sendImageView_; }
    Button* errorButton() const { return errorButton_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

private:
    void moveSendMark();

    std::shared_ptr<RoomNewsObject> obj_;
    Button* headButtoun_ = nullptr;
    QWidget* contentView_ = nullptr;
    ImageView* sendImageView_ = nullptr;
    Button* errorButton_ = nullptr;
    QPointer<LuvoNoticeView> noticeView_;
    QPointer<LuvoNewsPostActions> actions_; // the stage's, which a tap on the host's avatar asks
    int hostUserId_ = 0;
    bool moving_ = false;
};
