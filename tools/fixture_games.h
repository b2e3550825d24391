// Games that several tests share.
#pragma once

#include "tools/game_writer.h"

// Ships 10, 11 and 12 at one position and ship 40 elsewhere; ship 10 tows
// 12 and ship 11 tows 40.
GameFixture OverviewGame();
