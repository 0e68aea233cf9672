#pragma once

#include <cstdint>

// The world versions at which saved records changed shape. A reader compares the world version of
// the data it reads (Serialize::version) with these; each record's owner adds its own.
namespace SaveVersions {
// Up to this version an animation sample stores its rotation as x, y, z, w.
inline constexpr uint16_t animationSampleXyzw = 39;
}  // namespace SaveVersions
