#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace demo {

// The names the world's objects carry, for whoever checks or drives the world.
inline constexpr const char* kStartPoint   = "START_DEMO";
inline constexpr const char* kTimedemo     = "TIMEDEMO";
inline constexpr const char* kCameraName   = "DEMO_CAMERA";
inline constexpr const char* kChest        = "DEMO_CHEST";
// The chest's model, named by its ASC file as the game's records name them; its scheme is "CHEST".
inline constexpr const char* kChestModel   = "CHEST_DEMO";
inline constexpr const char* kChestScheme  = "CHEST";
inline constexpr const char* kDustEmitter  = "DEMO_DUST";
inline constexpr const char* kFloorTexture = "DEMO_FLOOR.TGA";
inline constexpr const char* kWallTexture  = "DEMO_WALL.TGA";

// A small world: a floor and three walls as the world mesh with a one-leaf tree over them, a start
// point, a light, a sound, the "TIMEDEMO" trigger, a cutscene camera whose path plays once, a chest
// of apples, a running dust emitter, and a way net of three points with a fourth apart.
std::vector<std::byte> worldFile();

}  // namespace demo
