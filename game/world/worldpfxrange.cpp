/*
 * Forwards the range question to the view; without a view nothing is in range.
 */
#include "world.h"

#include "graphics/worldview.h"

bool World::isInPfxRange(const Vantor::Vec3& pos) const { return wview != nullptr && wview->isInPfxRange(pos); }
