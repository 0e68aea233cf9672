#pragma once

#include <Vantor/math/basicpoint.h>

// The velocity direction of an arrow or bolt from origin: with an aim point, flown in L / 3 ms
// (L the horizontal distance) and lifted against the fall gravity gives over that time; without
// one, the shooter's heading.
Vantor::Vec3 arrowDirection(const Vantor::Vec3& origin, const Vantor::Vec3* aim, float headingRad);
