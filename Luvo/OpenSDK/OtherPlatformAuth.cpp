#include "Luvo/OpenSDK/OtherPlatformAuth.h"
