// Sharing the room, the room's actions (follow, notify, invisible mode, histories, ticket page),
// the host's groups and the follow prompt.
#include "Luvo/VideoChatViewController.h"

void VideoChatViewController::queryGroups()
{}
