#include "world.h"

// A new game's level is complete here: the player exists and the start-up scripts have not run.
// Nothing of this engine's levels waits for that moment yet.
void World::postInit() {}
