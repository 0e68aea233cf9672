/*
 * Reads the base record of a world object, which is stored either as one raw block of packed bits
 * or as separate entries; a leading integer picks the form. Both forms fill the same fields and
 * then read the visual and the AI through shared helpers. A field that the chosen form or version
 * does not store keeps the value it had. Saved games add a tail after either form, and its last
 * part depends on `physics_enabled`. Subclasses continue from where this load stops, so it must
 * consume exactly its own entries.
 */
#include <skarda/archive.h>
#include <skarda/world/ai.h>
#include <skarda/world/event_manager.h>
#include <skarda/world/record_links.h>
#include <skarda/world/vob.h>

namespace skarda {
namespace {
// Box, position and rotation take 72 bytes. The first form adds two flag bytes, 72 + 1 + 1 = 74;
// the second adds a flag byte, a flag word and two floats, 72 + 1 + 2 + 4 + 4 = 83.
constexpr std::size_t packed_size_first  = 74;
constexpr std::size_t packed_size_second = 83;

/// Flag byte or word B of the packed form.
namespace has {
// These seven bits have the same place in the byte and in the word, so the tests after the raw
// block need no version check.
constexpr std::uint16_t preset_name   = 1u << 0;
constexpr std::uint16_t vob_name      = 1u << 1;
constexpr std::uint16_t visual_name   = 1u << 2;
constexpr std::uint16_t visual        = 1u << 3;
constexpr std::uint16_t ai            = 1u << 4;
constexpr std::uint16_t event_manager = 1u << 5;
constexpr std::uint16_t physics       = 1u << 6;
}  // namespace has
}  // namespace

VirtualObject::VirtualObject() = default;

// A file nests objects as deep as it likes (the tree reader keeps its own stack), so releasing
// `children` member-wise would recurse once per level; descendants that only this tree owns are
// taken apart without recursion, and one still held elsewhere (by another parent, the archive or
// the caller) only loses this owner.
VirtualObject::~VirtualObject() {
  if (!children.empty()) detail::release_links_of(*this);
}

void VirtualObject::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  if (r.read_int() != 0) {
    load_packed(r, version);
  } else {
    load_keyed(r, version);
  }

  if (r.is_save_game()) {
    sleep_mode    = r.read_byte();
    next_on_timer = r.read_float();
    // The keyed form does not read `physics_enabled`, so a new object loaded that way still has
    // its default, true, and a body is read.
    if (physics_enabled) {
      rigid_body.emplace();
      rigid_body->load(r, version);
    }
  }
}

void VirtualObject::load_packed(ReadArchive& r, GameVersion version) {
  const bool second = version == GameVersion::MORRAK_2;
  const auto raw    = r.read_raw(second ? packed_size_second : packed_size_first);

  bbox.load(raw.get());
  position = raw->read_vec3();
  rotation = raw->read_mat3();

  // For example, 0x53 gives a shown visual, alignment 1 (`YAW`), `cd_static` off, `cd_dynamic` on,
  // `vob_static` off and shadow 1 (`BLOB`).
  const std::uint8_t a      = raw->read_ubyte();
  show_visual               = (a & 1u) != 0;
  sprite_camera_facing_mode = static_cast<SpriteAlignment>((a >> 1) & 3u);
  cd_static                 = ((a >> 3) & 1u) != 0;
  cd_dynamic                = ((a >> 4) & 1u) != 0;
  vob_static                = ((a >> 5) & 1u) != 0;
  dynamic_shadows           = static_cast<ShadowType>((a >> 6) & 3u);

  std::uint16_t b = 0;
  if (second) {
    // The bits above the seven presence flags hold values: 0x4280 gives animation 1 (`WIND`), bias
    // 1 and ambient on.
    b              = raw->read_ushort();
    anim_mode      = static_cast<AnimationType>((b >> 7) & 3u);
    bias           = (b >> 9) & 0x1Fu;
    ambient        = ((b >> 14) & 1u) != 0;
    anim_strength  = raw->read_float();
    far_clip_scale = raw->read_float();
  } else {
    b = raw->read_ubyte();
  }
  physics_enabled = (b & has::physics) != 0;

  // From here on the data comes from the archive `r` again, not from the raw block. An entry
  // exists only if its bit is set, so reading one without its bit would shift all that follow.
  if ((b & has::preset_name) != 0) preset_name = r.read_string();
  if ((b & has::vob_name) != 0) vob_name = r.read_string();
  if ((b & has::visual_name) != 0) visual_name = r.read_string();

  if ((b & has::visual) != 0) {
    load_visual(r, version);
  } else {
    visual = DEFAULT_VISUAL;
  }
  if ((b & has::ai) != 0) load_ai(r, version);
  if ((b & has::event_manager) != 0 && r.is_save_game()) event_manager = r.read_object<EventManager>(version);
}

void VirtualObject::load_keyed(ReadArchive& r, GameVersion version) {
  const bool second = version == GameVersion::MORRAK_2;

  preset_name               = r.read_string();
  bbox                      = r.read_bbox();
  rotation                  = r.read_mat3x3();
  position                  = r.read_vec3();
  vob_name                  = r.read_string();
  visual_name               = r.read_string();
  show_visual               = r.read_bool();
  sprite_camera_facing_mode = static_cast<SpriteAlignment>(r.read_enum());
  if (second) {
    anim_mode      = static_cast<AnimationType>(r.read_enum());
    anim_strength  = r.read_float();
    far_clip_scale = r.read_float();
  }
  cd_static       = r.read_bool();
  cd_dynamic      = r.read_bool();
  vob_static      = r.read_bool();
  dynamic_shadows = static_cast<ShadowType>(r.read_enum());
  if (second) {
    bias    = r.read_int();
    ambient = r.read_bool();
  }

  // Both entries are read without a presence test in this form; an absent sub-object shows up as a
  // null result.
  load_visual(r, version);
  load_ai(r, version);
}

// Needs `visual_name` to be read already, as it becomes the visual's name. An empty entry and an
// object of a class outside the map both end in the shared default.
void VirtualObject::load_visual(ReadArchive& r, GameVersion version) {
  auto obj        = r.read_object(version);
  const auto kind = obj == nullptr ? visual_type_map.end() : visual_type_map.find(obj->get_object_type());
  if (kind == visual_type_map.end()) {
    visual = DEFAULT_VISUAL;
    return;
  }

  auto vis               = std::static_pointer_cast<Visual>(std::move(obj));
  associated_visual_type = kind->second;
  vis->type              = kind->second;
  vis->name              = visual_name;
  // Copies the decal by value, so this must come after `type` and `name` are set or the copy would
  // lack them.
  if (kind->second == VisualType::DECAL) visual_decal = static_cast<const VisualDecal&>(*vis);
  visual = std::move(vis);
}

void VirtualObject::load_ai(ReadArchive& r, GameVersion version) {
  // The object is consumed before its class is checked, so a rejected one still leaves the archive
  // at the next entry.
  auto obj = r.read_object(version);
  if (obj == nullptr) return;
  const auto type = obj->get_object_type();
  if (type == ObjectType::oCAIHuman || type == ObjectType::oCAIVobMove)
    ai = std::static_pointer_cast<Ai>(obj);
}
}  // namespace skarda
