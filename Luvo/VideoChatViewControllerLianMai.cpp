// Co-hosting: the queue of co-hosts, the co-host view and list, and the co-host's own stream.
#include "Luvo/VideoChatViewController.h"

void VideoChatViewController::closeLianMai()
{}

void VideoChatViewController::onMaiXuBtnClicked()
{}

void VideoChatViewController::lianMaiNoticeConfirmed(int noticeMode)
{
    if (noticeMode == kNoticeModeLeaveLianMai) {
        // The co-host link ends with the co-host view, then the room is left.
        closeLianMai();
        onBackButtonTaped(nullptr);
    }
}
