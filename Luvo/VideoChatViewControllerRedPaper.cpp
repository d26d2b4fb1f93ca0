// Sunshine, the room's red packets, lucky stars and lucky bags.
#include "Luvo/VideoChatViewController.h"

void VideoChatViewController::onRedPaperBtnClicked()
{}
