// The sofa seats and parking spots under the stage, the cars, the room's dialogs and the user menu.
#include "Luvo/VideoChatViewController.h"
