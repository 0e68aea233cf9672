/*
 * Reads the binary form of a model script and appends what it finds to a ModelScript.
 * parse_binary_script gives proto::read_chunked a callback that picks a reader by chunk type, and
 * the readers take their fields straight from the stream in stored order. Event chunks do not name
 * their animation, so position ties them to one: a counter that lives across callbacks points at
 * the animation read last. Unexpected keywords are logged and reading goes on, where the text
 * parser would often throw.
 */
#include <skarda/chunk_types.h>
#include <skarda/date.h>
#include <skarda/logger.h>
#include <skarda/model_script.h>
#include <skarda/proto.h>

namespace skarda {
namespace {
using Chunk = ModelScriptBinaryChunkType;

// Only the first character counts, and its case matters: "R" and "Reverse" give BACKWARD, while
// "F", "r" and an empty line give FORWARD. Nothing is rejected here, whereas parse_ani in the text
// parser throws on a direction it does not know.
AnimationDirection direction_from_string(const std::string& text) noexcept {
  return !text.empty() && text[0] == 'R' ? AnimationDirection::BACKWARD : AnimationDirection::FORWARD;
}

// The fields carry no tags, so the order of these statements is the layout: swapping two of them
// would load one field's data into another. Of the four closing numbers after the frames' start,
// speed sits between fps and the collision volume scale.
MdsAnimation read_animation(Read* r) {
  MdsAnimation ani;
  ani.name                   = r->read_line(false);
  ani.layer                  = r->read_uint();
  ani.next                   = r->read_line(false);
  ani.blend_in               = r->read_float();
  ani.blend_out              = r->read_float();
  ani.flags                  = mds::animation_flags_from_string(r->read_line(false));
  ani.model                  = r->read_line(false);
  ani.direction              = direction_from_string(r->read_line(false));
  ani.first_frame            = r->read_int();
  ani.last_frame             = r->read_int();
  ani.fps                    = r->read_float();
  ani.speed                  = r->read_float();
  ani.collision_volume_scale = r->read_float();
  return ani;
}

// Shares its layout with read_animation up to the flags. After them `alias` takes the place of the
// model, and the record ends at the direction, so read_animation cannot be reused: it would go on
// to read frames and rates that are not there.
MdsAnimationAlias read_alias(Read* r) {
  MdsAnimationAlias alias;
  alias.name      = r->read_line(false);
  alias.layer     = r->read_uint();
  alias.next      = r->read_line(false);
  alias.blend_in  = r->read_float();
  alias.blend_out = r->read_float();
  alias.flags     = mds::animation_flags_from_string(r->read_line(false));
  alias.alias     = r->read_line(false);
  alias.direction = direction_from_string(r->read_line(false));
  return alias;
}

// The shortest record: `next` follows the name directly, with no layer between them and no flags
// at the end. The text form allows an integer and flags in those places, but parse_aniBlend drops
// both.
MdsAnimationBlend read_blend(Read* r) {
  MdsAnimationBlend blend;
  blend.name      = r->read_line(false);
  blend.next      = r->read_line(false);
  blend.blend_in  = r->read_float();
  blend.blend_out = r->read_float();
  return blend;
}

// Has a last frame but neither a first frame nor a direction, so after the model only one integer
// remains to be read.
MdsAnimationCombine read_combine(Read* r) {
  MdsAnimationCombine comb;
  comb.name       = r->read_line(false);
  comb.layer      = r->read_uint();
  comb.next       = r->read_line(false);
  comb.blend_in   = r->read_float();
  comb.blend_out  = r->read_float();
  comb.flags      = mds::animation_flags_from_string(r->read_line(false));
  comb.model      = r->read_line(false);
  comb.last_frame = r->read_int();
  return comb;
}

// The leading integer is not kept, but it has to be consumed because the keyword lies behind it.
MdsModelTag read_model_tag(Read* r) {
  (void)r->read_int();
  const std::string keyword = r->read_line(false);
  // Another keyword costs only a warning. The bone is still read and the tag still returned, while
  // parse_modelTag throws for anything but DEF_HIT_LIMB.
  if (keyword != "DEF_HIT_LIMB" && keyword != "HIT_LIMB")
    Logger::log(LogLevel::WARNING, "ModelScript", "Unexpected type for modelTag: \"%s\"", keyword.c_str());
  MdsModelTag tag;
  tag.bone = r->read_line(true);
  return tag;
}

/// The binary form's own field table: unlike the text form's, the types without arguments there
/// keep a slot here, and nothing is ever attached.
MdsEventTag read_event_tag(Read* r) {
  MdsEventTag tag;
  tag.frame                 = r->read_int();
  const std::string keyword = r->read_line(false);
  const auto it             = mds::event_types.find(keyword);
  // How many arguments follow depends on the type, so with an unknown keyword none can be read.
  // The tag goes back with its frame set and the type UNKNOWN, and the caller still adds it to the
  // animation.
  if (it == mds::event_types.end()) {
    Logger::log(LogLevel::WARNING, "ModelScript", "Unexpected value for MdsEventType: \"%s\"",
                keyword.c_str());
    tag.type = MdsEventType::UNKNOWN;
    return tag;
  }
  tag.type = it->second;

  // Each case must read exactly the lines its type carries: two for ITEM_CREATE, ITEM_EXCHANGE and
  // MESH_SWAP, one for the other listed types, none for the default. A new type with arguments
  // needs its own case, or its lines stay unread.
  switch (tag.type) {
    case MdsEventType::ITEM_CREATE:
    case MdsEventType::ITEM_EXCHANGE:
      tag.slot = r->read_line(true);
      tag.item = r->read_line(true);
      break;
    case MdsEventType::ITEM_INSERT:
    case MdsEventType::ITEM_REMOVE:
    case MdsEventType::ITEM_DESTROY:
    case MdsEventType::MUNITION_PLACE:
    case MdsEventType::MUNITION_REMOVE:
    case MdsEventType::SOUND_DRAW:
    case MdsEventType::SOUND_UNDRAW:
    case MdsEventType::TORCH_INVENTORY:
    case MdsEventType::HIT_LIMB:
    case MdsEventType::HIT_DIRECTION:
      tag.slot = r->read_line(true);
      break;
    case MdsEventType::SET_FIGHT_MODE:
      tag.fight_mode = mds::fight_mode_from_string(r->read_line(true));
      break;
    case MdsEventType::MESH_SWAP:
      tag.slot  = r->read_line(true);
      tag.slot2 = r->read_line(true);
      break;
    case MdsEventType::DAMAGE_MULTIPLIER:
    case MdsEventType::PARRY_FRAME:
    case MdsEventType::OPTIMAL_FRAME:
    case MdsEventType::HIT_END:
    case MdsEventType::COMBO_WINDOW:
      tag.frames = mds::frames_from_string(r->read_line(true));
      break;
    default:
      break;
  }
  return tag;
}

/// Reads one event chunk into `ani`; false for a chunk type that is not an event.
bool read_event(Read* r, Chunk type, MdsAnimation& ani) {
  switch (type) {
    case Chunk::EVENT_SFX: {
      MdsSoundEffect sfx;
      sfx.frame      = r->read_int();
      sfx.name       = r->read_line(false);
      sfx.range      = r->read_float();
      // Booleans are stored as unsigned integers here, and any non-zero value counts as true.
      sfx.empty_slot = r->read_uint() != 0;
      ani.sfx.push_back(std::move(sfx));
      return true;
    }
    case Chunk::EVENT_SFX_GROUND: {
      MdsSoundEffectGround sfx;
      sfx.frame      = r->read_int();
      sfx.name       = r->read_line(false);
      sfx.range      = r->read_float();
      sfx.empty_slot = r->read_uint() != 0;
      ani.sfx_ground.push_back(std::move(sfx));
      return true;
    }
    case Chunk::EVENT_TAG:
      ani.events.push_back(read_event_tag(r));
      return true;
    case Chunk::EVENT_PFX: {
      MdsParticleEffect pfx;
      pfx.frame    = r->read_int();
      pfx.index    = r->read_int();
      pfx.name     = r->read_line(false);
      pfx.position = r->read_line(false);
      pfx.attached = r->read_uint() != 0;
      ani.pfx.push_back(std::move(pfx));
      return true;
    }
    case Chunk::EVENT_PFX_STOP: {
      MdsParticleEffectStop stop;
      stop.frame = r->read_int();
      stop.index = r->read_int();
      ani.pfx_stop.push_back(stop);
      return true;
    }
    // Two floats follow the node and are read without being kept. The text form has no counterpart
    // for them.
    case Chunk::EVENT_MM_ANI: {
      MdsMorphAnimation morph;
      morph.frame     = r->read_int();
      morph.animation = r->read_line(false);
      morph.node      = r->read_line(false);
      (void)r->read_float();
      (void)r->read_float();
      ani.morph.push_back(std::move(morph));
      return true;
    }
    case Chunk::EVENT_CAMERA_TREMOR: {
      MdsCameraTremor tremor;
      tremor.frame  = r->read_int();
      tremor.field1 = r->read_int();
      tremor.field2 = r->read_int();
      tremor.field3 = r->read_int();
      tremor.field4 = r->read_int();
      ani.tremors.push_back(tremor);
      return true;
    }
    // Nothing has been read at this point. The false result lets the caller tell an unknown chunk
    // from an event, so that only real events cause the "dropped" warning.
    default:
      return false;
  }
}
}  // namespace

void parse_binary_script(ModelScript& script, Read* r) {
  // Lives outside the callback so that it lasts from one chunk to the next. Only ANIMATION chunks
  // advance it; an alias, blend or combination in between does not change where later events go.
  std::size_t animations_read = 0;
  // Events that come before any animation are read here and dropped.
  MdsAnimation orphan_events;

  proto::read_chunked<Chunk>(r, "ModelScript.Binary", [&](Read* in, Chunk type) {
    switch (type) {
      case Chunk::ROOT:
        (void)in->read_uint();
        (void)in->read_line(false);
        break;
      // The date and the line after it are read to move through the chunk, but neither is stored
      // in the script.
      case Chunk::SOURCE: {
        Date date;
        date.load(in);
        (void)in->read_line(false);
        break;
      }
      // The flag comes before the name here, the reverse of the text form. A second chunk of this
      // type would replace the first skeleton rather than add one.
      case Chunk::MESH_AND_TREE: {
        MdsSkeleton skeleton;
        skeleton.disable_mesh = in->read_uint() != 0;
        skeleton.name         = in->read_line(false);
        script.skeleton       = std::move(skeleton);
        break;
      }
      case Chunk::REGISTER_MESH:
        script.meshes.push_back(in->read_line(true));
        break;
      case Chunk::ANIMATION:
        script.animations.push_back(read_animation(in));
        ++animations_read;
        break;
      case Chunk::ANIMATION_ALIAS:
        script.aliases.push_back(read_alias(in));
        break;
      case Chunk::ANIMATION_BLEND:
        script.blends.push_back(read_blend(in));
        break;
      case Chunk::ANIMATION_COMBINE:
        script.combinations.push_back(read_combine(in));
        break;
      case Chunk::ANIMATION_DISABLE:
        script.disabled_animations.push_back(in->read_line(false));
        break;
      case Chunk::MODEL_TAG:
        script.model_tags.push_back(read_model_tag(in));
        break;
      // The number is not kept, because nothing here depends on it: events arrive as chunks of
      // their own and are handled by the default branch.
      case Chunk::ANIMATION_EVENTS:
        (void)in->read_uint();
        break;
      default: {
        // Events go to the animation read last in this call; the counter never exceeds the list.
        MdsAnimation& target = animations_read != 0 ? script.animations[animations_read - 1] : orphan_events;
        // read_event has to be the left operand: it must run for every chunk that gets here, and
        // the counter only decides whether its result was dropped.
        if (read_event(in, type, target) && animations_read == 0) {
          Logger::log(LogLevel::WARNING, "ModelScript", "Event chunk %hx before any animation, dropped",
                      static_cast<unsigned short>(type));
          // Starting afresh keeps dropped events from piling up while no animation has been read.
          orphan_events = MdsAnimation{};
        }
        break;
      }
    }
    return false;
  });
}
}  // namespace skarda
