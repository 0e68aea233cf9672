/*
 * Loads a model script in its binary or text form and turns script words into typed values. The
 * general load peeks at the first two bytes, rewinds and passes the whole stream to one of two
 * parsers, both of which fill the same object. The helpers in `mds` work on strings alone and
 * touch no script. An event tag is built by looking up its keyword and then storing its arguments
 * in the fields that this type uses, with fight modes and frame lists converted on the way.
 */
#include <skarda/logger.h>
#include <skarda/model_script.h>
#include <skarda/model_script_dsl/parser.h>
#include <skarda/stream.h>

#include <sstream>

namespace skarda {
// Yields a bool and not a flag set, so it fits straight into a condition. MOVE | FLY is 9; testing
// it against FLY (8) gives true, against ROTATE (2) false.
bool operator&(AnimationFlags a, AnimationFlags b) noexcept {
  return (static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b)) != 0;
}

AnimationFlags operator|(AnimationFlags a, AnimationFlags b) noexcept {
  return static_cast<AnimationFlags>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

AnimationFlags& operator|=(AnimationFlags& a, AnimationFlags b) noexcept {
  return a = a | b;
}

void ModelScript::load(Read* r) {
  // Seeking back to where we started, rather than by two, keeps the byte of a one-byte stream.
  const std::size_t start   = r->tell();
  const std::uint16_t magic = r->read_ushort();
  r->seek(static_cast<ssize_t>(start), Whence::BEG);

  // Plain ASCII text cannot be taken for the binary form: both its bytes are at most 0x7F, so the
  // number is at most 0x7F7F.
  if (magic > 0xEFFF || magic == 0xD000) {
    parse_binary_script(*this, r);
  } else {
    load_source(r);
  }
}

void ModelScript::load_binary(Read* r) {
  parse_binary_script(*this, r);
}

void ModelScript::load_source(Read* r) {
  MdsParser parser{r};
  (void)parser.parse_script(*this);
}

namespace mds {
// Two event types have two spellings each, HIT_LIMB and HIT_DIRECTION, so the map cannot be
// inverted one to one. It is filled during dynamic initialisation, so static initialisers in other
// source files must not rely on it.
const std::map<std::string, MdsEventType, std::less<>> event_types = {
    {"DEF_CREATE_ITEM", MdsEventType::ITEM_CREATE},
    {"DEF_INSERT_ITEM", MdsEventType::ITEM_INSERT},
    {"DEF_REMOVE_ITEM", MdsEventType::ITEM_REMOVE},
    {"DEF_DESTROY_ITEM", MdsEventType::ITEM_DESTROY},
    {"DEF_PLACE_ITEM", MdsEventType::ITEM_PLACE},
    {"DEF_EXCHANGE_ITEM", MdsEventType::ITEM_EXCHANGE},
    {"DEF_FIGHTMODE", MdsEventType::SET_FIGHT_MODE},
    {"DEF_PLACE_MUNITION", MdsEventType::MUNITION_PLACE},
    {"DEF_REMOVE_MUNITION", MdsEventType::MUNITION_REMOVE},
    {"DEF_DRAWSOUND", MdsEventType::SOUND_DRAW},
    {"DEF_UNDRAWSOUND", MdsEventType::SOUND_UNDRAW},
    {"DEF_SWAPMESH", MdsEventType::MESH_SWAP},
    {"DEF_DRAWTORCH", MdsEventType::TORCH_DRAW},
    {"DEF_INV_TORCH", MdsEventType::TORCH_INVENTORY},
    {"DEF_DROP_TORCH", MdsEventType::TORCH_DROP},
    {"DEF_HIT_LIMB", MdsEventType::HIT_LIMB},
    {"HIT_LIMB", MdsEventType::HIT_LIMB},
    {"DEF_HIT_DIR", MdsEventType::HIT_DIRECTION},
    {"DEF_DIR", MdsEventType::HIT_DIRECTION},
    {"DEF_DAM_MULTIPLY", MdsEventType::DAMAGE_MULTIPLIER},
    {"DEF_PAR_FRAME", MdsEventType::PARRY_FRAME},
    {"DEF_OPT_FRAME", MdsEventType::OPTIMAL_FRAME},
    {"DEF_HIT_END", MdsEventType::HIT_END},
    {"DEF_WINDOW", MdsEventType::COMBO_WINDOW},
};

// Order and repetition do not matter, since each letter only sets its bit: "MR" and "RMR" both
// give 1 | 2 = 3.
AnimationFlags animation_flags_from_string(std::string_view text) noexcept {
  AnimationFlags flags = AnimationFlags::NONE;
  for (const char c : text) {
    switch (c) {
      case 'M':
        flags |= AnimationFlags::MOVE;
        break;
      case 'R':
        flags |= AnimationFlags::ROTATE;
        break;
      case 'E':
        flags |= AnimationFlags::QUEUE;
        break;
      case 'F':
        flags |= AnimationFlags::FLY;
        break;
      case 'I':
        flags |= AnimationFlags::IDLE;
        break;
      case 'P':
        flags |= AnimationFlags::INPLACE;
        break;
      default:
        break;
    }
  }
  return flags;
}

// Only the "H" may be in either case; "fist" or an empty text ends up as `NONE`.
MdsFightMode fight_mode_from_string(std::string_view text) noexcept {
  if (text == "FIST") return MdsFightMode::FIST;
  if (text == "1H" || text == "1h") return MdsFightMode::SINGLE_HANDED;
  if (text == "2H" || text == "2h") return MdsFightMode::DUAL_HANDED;
  if (text == "BOW") return MdsFightMode::BOW;
  if (text == "CBOW") return MdsFightMode::CROSSBOW;
  if (text == "MAG") return MdsFightMode::MAGIC;
  return MdsFightMode::NONE;
}

std::vector<std::int32_t> frames_from_string(const std::string& text) {
  // The stream's own failure rules make the list: a non-number stores 0, an overflow stores the
  // limit, a read that meets only blanks keeps the last value. Stored scripts rely on exactly
  // this, trailing-blank repeat included.
  std::istringstream stream{text};
  std::vector<std::int32_t> frames;
  // Declared outside the loop so that a read that finds only blanks leaves the previous number in
  // place to be appended again.
  std::int32_t value = 0;
  // The state is tested before a read, never between read and append, so the failing read adds an
  // element too. In "17 30" the second read meets the end while taking 30 and the loop stops at
  // {17, 30}; with a trailing blank it stops short of the end, and a third read fails and repeats
  // 30.
  while (!stream.eof() && !stream.fail()) {
    stream >> value;
    frames.push_back(value);
  }
  return frames;
}

MdsEventTag make_event_tag(std::int32_t frame, std::string&& type, std::optional<std::string>&& a,
                           std::optional<std::string>&& b, bool attached) {
  MdsEventTag tag;
  tag.frame    = frame;
  tag.attached = attached;

  const auto it = event_types.find(type);
  if (it == event_types.end()) {
    // An unknown keyword still gives a tag with its frame and attached state, but both arguments
    // are dropped.
    Logger::log(LogLevel::WARNING, "ModelScript", "Unexpected value for MdsEventType: \"%s\"", type.c_str());
    tag.type = MdsEventType::UNKNOWN;
    return tag;
  }
  tag.type = it->second;

  // A missing argument becomes an empty string, so the cases below need no test for it: a fight
  // mode then turns into `NONE` and a frame list into {0}.
  std::string first  = a ? std::move(*a) : std::string{};
  std::string second = b ? std::move(*b) : std::string{};
  switch (tag.type) {
    case MdsEventType::ITEM_CREATE:
    case MdsEventType::ITEM_EXCHANGE:
      tag.slot = std::move(first);
      tag.item = std::move(second);
      break;
    case MdsEventType::ITEM_INSERT:
    case MdsEventType::MUNITION_PLACE:
    case MdsEventType::HIT_LIMB:
      tag.slot = std::move(first);
      break;
    case MdsEventType::MESH_SWAP:
      tag.slot  = std::move(first);
      tag.slot2 = std::move(second);
      break;
    case MdsEventType::SET_FIGHT_MODE:
      tag.fight_mode = fight_mode_from_string(first);
      break;
    case MdsEventType::DAMAGE_MULTIPLIER:
    case MdsEventType::PARRY_FRAME:
    case MdsEventType::OPTIMAL_FRAME:
    case MdsEventType::HIT_END:
    case MdsEventType::COMBO_WINDOW:
      tag.frames = frames_from_string(first);
      break;
    // The remaining types, such as ITEM_REMOVE or TORCH_DRAW, are complete without arguments;
    // whatever was passed is ignored.
    default:
      break;
  }
  return tag;
}
}  // namespace mds
}  // namespace skarda
