// The room's header and bottom panel, the audience table, the toolbar and chat input, and what a
// tap in the chat opens.
#include "Luvo/VideoChatViewController.h"
