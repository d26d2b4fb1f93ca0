#include "OtherPlatformAuth.h"
