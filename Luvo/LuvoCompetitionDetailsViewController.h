// The room's vote panel opens a contest's details by this name; the screen lives with the other
// contest screens.
#pragma once

#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"
