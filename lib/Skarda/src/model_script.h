#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class Read;

enum class AnimationFlags : std::uint8_t {
  NONE    = 0,
  MOVE    = 1,
  ROTATE  = 2,
  QUEUE   = 4,
  FLY     = 8,
  IDLE    = 16,
  INPLACE = 32,

  af_none    = NONE,
  af_move    = MOVE,
  af_rotate  = ROTATE,
  af_queue   = QUEUE,
  af_fly     = FLY,
  af_idle    = IDLE,
  af_inplace = INPLACE,
};

/// True when the two sets share at least one flag; the animation code tests single flags this way.
[[nodiscard]] bool operator&(AnimationFlags a, AnimationFlags b) noexcept;
[[nodiscard]] AnimationFlags operator|(AnimationFlags a, AnimationFlags b) noexcept;
AnimationFlags& operator|=(AnimationFlags& a, AnimationFlags b) noexcept;

enum class AnimationDirection : std::uint8_t {
  FORWARD  = 0,
  BACKWARD = 1,

  forward  = FORWARD,
  backward = BACKWARD,
};

enum class MdsFightMode : std::uint8_t {
  FIST          = 0,
  SINGLE_HANDED = 1,
  DUAL_HANDED   = 2,
  BOW           = 3,
  CROSSBOW      = 4,
  MAGIC         = 5,
  NONE          = 6,
  /// Never produced by the readers.
  INVALID = 255,

  fist       = FIST,
  one_handed = SINGLE_HANDED,
  two_handed = DUAL_HANDED,
  bow        = BOW,
  crossbow   = CROSSBOW,
  magic      = MAGIC,
  none       = NONE,
  invalid    = INVALID,
};

enum class MdsEventType : std::uint8_t {
  UNKNOWN           = 0,
  ITEM_CREATE       = 1,
  ITEM_INSERT       = 2,
  ITEM_REMOVE       = 3,
  ITEM_DESTROY      = 4,
  ITEM_PLACE        = 5,
  ITEM_EXCHANGE     = 6,
  SET_FIGHT_MODE    = 7,
  MUNITION_PLACE    = 8,
  MUNITION_REMOVE   = 9,
  SOUND_DRAW        = 10,
  SOUND_UNDRAW      = 11,
  MESH_SWAP         = 12,
  TORCH_DRAW        = 13,
  TORCH_INVENTORY   = 14,
  TORCH_DROP        = 15,
  HIT_LIMB          = 16,
  HIT_DIRECTION     = 17,
  DAMAGE_MULTIPLIER = 18,
  PARRY_FRAME       = 19,
  OPTIMAL_FRAME     = 20,
  HIT_END           = 21,
  COMBO_WINDOW      = 22,

  unknown         = UNKNOWN,
  create_item     = ITEM_CREATE,
  insert_item     = ITEM_INSERT,
  remove_item     = ITEM_REMOVE,
  destroy_item    = ITEM_DESTROY,
  place_item      = ITEM_PLACE,
  exchange_item   = ITEM_EXCHANGE,
  fight_mode      = SET_FIGHT_MODE,
  place_munition  = MUNITION_PLACE,
  remove_munition = MUNITION_REMOVE,
  draw_sound      = SOUND_DRAW,
  undraw_sound    = SOUND_UNDRAW,
  swap_mesh       = MESH_SWAP,
  draw_torch      = TORCH_DRAW,
  inventory_torch = TORCH_INVENTORY,
  drop_torch      = TORCH_DROP,
  hit_limb        = HIT_LIMB,
  hit_direction   = HIT_DIRECTION,
  dam_multiply    = DAMAGE_MULTIPLIER,
  par_frame       = PARRY_FRAME,
  opt_frame       = OPTIMAL_FRAME,
  hit_end         = HIT_END,
  window          = COMBO_WINDOW,
};

struct MdsSkeleton {
  std::string name;
  /// The hierarchy's own mesh is not to be used.
  bool disable_mesh                                              = false;
  friend bool operator==(const MdsSkeleton&, const MdsSkeleton&) = default;
};

struct MdsModelTag {
  std::string bone;
  friend bool operator==(const MdsModelTag&, const MdsModelTag&) = default;
};

struct MdsEventTag {
  std::int32_t frame = 0;
  MdsEventType type  = MdsEventType::UNKNOWN;
  std::string slot;
  std::string slot2;
  std::string item;
  std::vector<std::int32_t> frames;
  MdsFightMode fight_mode                                        = MdsFightMode::NONE;
  bool attached                                                  = false;
  friend bool operator==(const MdsEventTag&, const MdsEventTag&) = default;
};

struct MdsParticleEffect {
  std::int32_t frame = 0;
  /// The number under which a later stop event names this effect.
  std::int32_t index = 0;
  std::string name;
  std::string position;
  bool attached                                                              = false;
  friend bool operator==(const MdsParticleEffect&, const MdsParticleEffect&) = default;
};

struct MdsParticleEffectStop {
  std::int32_t frame                                                                 = 0;
  std::int32_t index                                                                 = 0;
  friend bool operator==(const MdsParticleEffectStop&, const MdsParticleEffectStop&) = default;
};

struct MdsSoundEffect {
  std::int32_t frame = 0;
  std::string name;
  float range                                                          = 1000.0f;
  bool empty_slot                                                      = false;
  friend bool operator==(const MdsSoundEffect&, const MdsSoundEffect&) = default;
};

struct MdsSoundEffectGround {
  std::int32_t frame = 0;
  std::string name;
  float range                                                                      = 1000.0f;
  bool empty_slot                                                                  = false;
  friend bool operator==(const MdsSoundEffectGround&, const MdsSoundEffectGround&) = default;
};

struct MdsMorphAnimation {
  std::int32_t frame = 0;
  std::string animation;
  /// The node whose morph mesh plays it; may be empty.
  std::string node;
  friend bool operator==(const MdsMorphAnimation&, const MdsMorphAnimation&) = default;
};

struct MdsCameraTremor {
  std::int32_t frame                                                     = 0;
  std::int32_t field1                                                    = 0;
  std::int32_t field2                                                    = 0;
  std::int32_t field3                                                    = 0;
  std::int32_t field4                                                    = 0;
  friend bool operator==(const MdsCameraTremor&, const MdsCameraTremor&) = default;
};

struct MdsAnimation {
  std::string name;
  std::uint32_t layer = 0;
  std::string next;
  float blend_in       = 0;
  float blend_out      = 0;
  AnimationFlags flags = AnimationFlags::NONE;
  std::string model;
  AnimationDirection direction = AnimationDirection::FORWARD;
  std::int32_t first_frame     = 0;
  std::int32_t last_frame      = 0;
  float fps                    = 0;
  /// The text form always leaves this 0.
  float speed                  = 0;
  float collision_volume_scale = 0;
  std::vector<MdsEventTag> events;
  std::vector<MdsParticleEffect> pfx;
  std::vector<MdsParticleEffectStop> pfx_stop;
  std::vector<MdsSoundEffect> sfx;
  std::vector<MdsSoundEffectGround> sfx_ground;
  std::vector<MdsMorphAnimation> morph;
  std::vector<MdsCameraTremor> tremors;
  friend bool operator==(const MdsAnimation&, const MdsAnimation&) = default;
};

struct MdsAnimationAlias {
  std::string name;
  std::uint32_t layer = 0;
  std::string next;
  float blend_in       = 0;
  float blend_out      = 0;
  AnimationFlags flags = AnimationFlags::NONE;
  std::string alias;
  AnimationDirection direction                                               = AnimationDirection::FORWARD;
  friend bool operator==(const MdsAnimationAlias&, const MdsAnimationAlias&) = default;
};

struct MdsAnimationBlend {
  std::string name;
  std::string next;
  float blend_in                                                             = 0;
  float blend_out                                                            = 0;
  friend bool operator==(const MdsAnimationBlend&, const MdsAnimationBlend&) = default;
};

struct MdsAnimationCombine {
  std::string name;
  std::uint32_t layer = 0;
  std::string next;
  float blend_in       = 0;
  float blend_out      = 0;
  AnimationFlags flags = AnimationFlags::NONE;
  std::string model;
  std::int32_t last_frame                                                        = 0;
  friend bool operator==(const MdsAnimationCombine&, const MdsAnimationCombine&) = default;
};

/// One animated model: its skeleton, extra meshes and the whole animation set.
///
/// Loading does not only throw `skarda::Error`s: the text form's number conversions raise the
/// standard `std::invalid_argument` and `std::out_of_range` ("stoi", "stof"). Callers, the
/// resource manager among them, must therefore catch `std::exception` around a load. After a
/// failed load the script keeps the records read before the fault.
class ModelScript {
 public:
  /// Either form, chosen by the first two bytes: a u16 above 0xEFFF, or exactly 0xD000, is the
  /// binary form; anything else is text.
  void load(Read* r);
  /// The binary form; the same as `parse_binary_script`.
  void load_binary(Read* r);
  /// The text form.
  void load_source(Read* r);

  MdsSkeleton skeleton;
  std::vector<std::string> meshes;
  std::vector<std::string> disabled_animations;
  std::vector<MdsAnimationCombine> combinations;
  std::vector<MdsAnimationBlend> blends;
  std::vector<MdsAnimationAlias> aliases;
  std::vector<MdsModelTag> model_tags;
  std::vector<MdsAnimation> animations;

  friend bool operator==(const ModelScript&, const ModelScript&) = default;
};

/// Reads the binary form into `script`, to the end of the stream. Malformed chunks are logged
/// and skipped; nothing is thrown.
void parse_binary_script(ModelScript& script, Read* r);

namespace mds {
/// Event keywords, matched exactly. A constant built during start-up, so reading it from several
/// threads at once is safe.
extern const std::map<std::string, MdsEventType, std::less<>> event_types;

/// The union of the flags whose upper-case letters (M R E F I P) occur in `text`; every other
/// character is ignored.
[[nodiscard]] AnimationFlags animation_flags_from_string(std::string_view text) noexcept;

/// The event of an `*eventTag`: looks `type` up in `event_types` (an unknown keyword gives
/// `UNKNOWN` and a warning) and takes from the two arguments what that type uses.
[[nodiscard]] MdsEventTag make_event_tag(std::int32_t frame, std::string&& type,
                                         std::optional<std::string>&& a, std::optional<std::string>&& b,
                                         bool attached);

/// "FIST", "1H"/"1h", "2H"/"2h", "BOW", "CBOW" and "MAG"; anything else is `NONE`.
[[nodiscard]] MdsFightMode fight_mode_from_string(std::string_view text) noexcept;

/// Whitespace-separated integers read as formatted stream input, appending the variable after
/// every read until the stream fails or ends. Never empty: "" gives {0}, "17 30 " gives
/// {17, 30, 30}, "5 x 7" gives {5, 0}.
[[nodiscard]] std::vector<std::int32_t> frames_from_string(const std::string& text);
}  // namespace mds
}  // namespace skarda
