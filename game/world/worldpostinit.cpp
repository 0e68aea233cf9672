#include "world.h"

// A new game's level is complete here: the player exists and the start-up scripts have not run.
// Nothing of this engine's levels needs that moment: the hook stays for the session's order of steps.
void World::postInit() {}
