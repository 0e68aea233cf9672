#pragma once

#include <Vantor/math/matrix.h>
#include <skarda/model_animation.h>
#include <skarda/vecmath.h>

// Interpolation of animation samples, in single precision. Pure functions, safe on any thread.

// Along the shorter arc; nearly equal rotations blend linearly and are not normalised.
skarda::Quat slerp(const skarda::Quat& x, const skarda::Quat& y, float a);
// Positions linearly, rotations through slerp.
skarda::AnimationSample mix(const skarda::AnimationSample& x, const skarda::AnimationSample& y, float a);
// The sample as a bone matrix: the rotation of the conjugate quaternion (the transposed block of
// the usual one), not normalised, and the position as translation.
Vantor::Matrix4x4 mkMatrix(const skarda::AnimationSample& s);
