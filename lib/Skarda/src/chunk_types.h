/*
 * Names the 16-bit numbers that tell chunks apart, one enum for each format. A number is unique
 * within its enum but not across them, so it has a meaning only together with the format being
 * read. The values are the stored ones: renumbering an enumerator breaks the reading of existing
 * files.
 */
#pragma once
#include <cstdint>

namespace skarda {
// The chunk types of the chunked binary formats, as stored in each chunk's frame.

enum class MeshChunkType : std::uint16_t {
  MARKER           = 0xB000,
  BBOX             = 0xB010,
  MATERIAL         = 0xB020,
  LIGHTMAPS        = 0xB025,
  // Differs from LIGHTMAPS by one only, so the low digit cannot be masked away.
  LIGHTMAPS_SHARED = 0xB026,
  VERTICES         = 0xB030,
  FEATURES         = 0xB040,
  POLYGONS         = 0xB050,
  END              = 0xB060,
};

/// Progressive (multi-resolution) meshes.
enum class MrmChunkType : std::uint16_t {
  MESH = 0xB100,
  END  = 0xB1FF,
};

// PROTO and NODES have the same numbers as MESH and END of MrmChunkType.
enum class SoftSkinMeshChunkType : std::uint16_t {
  HEADER = 0xE100,
  END    = 0xE110,
  PROTO  = 0xB100,
  NODES  = 0xB1FF,
};

enum class MorphMeshChunkType : std::uint16_t {
  SOURCES    = 0xE010,
  HEADER     = 0xE020,
  ANIMATIONS = 0xE030,
  PROTO      = 0xB100,
  // The same number again as MrmChunkType::END, here under another name.
  MORPH      = 0xB1FF,
};

enum class ModelHierarchyChunkType : std::uint16_t {
  HIERARCHY = 0xD100,
  SOURCE    = 0xD110,
  END       = 0xD120,
};

enum class ModelMeshChunkType : std::uint16_t {
  HEADER    = 0xD000,
  SOURCE    = 0xD010,
  NODES     = 0xD020,
  SOFTSKINS = 0xD030,
  END       = 0xD040,
  // Equal to MrmChunkType::MESH; the enumerators are not in numeric order here.
  PROTO     = 0xB100,
};

enum class AnimationChunkType : std::uint16_t {
  MARKER  = 0xA000,
  SOURCE  = 0xA010,
  HEADER  = 0xA020,
  EVENTS  = 0xA030,
  SAMPLES = 0xA090,
};

/// Compiled model scripts.
enum class ModelScriptBinaryChunkType : std::uint16_t {
  ROOT                = 0xF000,
  // The highest 16-bit value, above every other type in this enum, although it is listed second.
  END                 = 0xFFFF,
  SOURCE              = 0xF100,
  MESH_AND_TREE       = 0xF300,
  REGISTER_MESH       = 0xF400,
  ANIMATION           = 0xF520,
  ANIMATION_ALIAS     = 0xF530,
  ANIMATION_BLEND     = 0xF540,
  ANIMATION_COMBINE   = 0xF570,
  ANIMATION_DISABLE   = 0xF580,
  MODEL_TAG           = 0xF590,
  // The event types follow from 0xF5A1; 0xF5A6 to 0xF5A8 have no name, so a switch needs a path
  // for unlisted numbers.
  ANIMATION_EVENTS    = 0xF5A0,
  EVENT_SFX           = 0xF5A1,
  EVENT_SFX_GROUND    = 0xF5A2,
  EVENT_TAG           = 0xF5A3,
  EVENT_PFX           = 0xF5A4,
  EVENT_PFX_STOP      = 0xF5A5,
  EVENT_MM_ANI        = 0xF5A9,
  EVENT_CAMERA_TREMOR = 0xF5AA,
  UNKNOWN             = 0xF5AB,
};

/// The BSP section of world files.
enum class BspChunkType : std::uint16_t {
  HEADER   = 0xC000,
  POLYGONS = 0xC010,
  TREE     = 0xC040,
  LIGHT    = 0xC045,
  OUTDOORS = 0xC050,
  END      = 0xC0FF,
};
}  // namespace skarda
