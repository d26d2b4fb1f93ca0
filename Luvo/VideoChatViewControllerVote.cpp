// Contest voting, the song and award banners, song requests, the lucky draw and the fans ranking.
#include "Luvo/VideoChatViewController.h"

void VideoChatViewController::onFansBtnClicked()
{}

void VideoChatViewController::onVODBtnClicked()
{}

void VideoChatViewController::onVoteBtnClicked()
{}

void VideoChatViewController::onLuckyDrawBtnClicked()
{}
