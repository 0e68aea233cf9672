#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/msb_writer.h>

namespace skarda_kit {
using skarda::ModelScriptBinaryChunkType;
using Chunk = skarda::ModelScriptBinaryChunkType;

namespace {
std::string_view direction_text(skarda::AnimationDirection d) {
  return d == skarda::AnimationDirection::BACKWARD ? "R" : "F";
}
}  // namespace

std::string_view event_keyword(skarda::MdsEventType type) {
  for (const auto& [keyword, value] : skarda::mds::event_types)
    if (value == type && keyword.rfind("DEF_", 0) == 0) return keyword;
  return "UNKNOWN_EVENT";
}

std::string flag_letters(skarda::AnimationFlags flags) {
  using F = skarda::AnimationFlags;
  std::string s;
  if (flags & F::MOVE) s += 'M';
  if (flags & F::ROTATE) s += 'R';
  if (flags & F::QUEUE) s += 'E';
  if (flags & F::FLY) s += 'F';
  if (flags & F::IDLE) s += 'I';
  if (flags & F::INPLACE) s += 'P';
  return s.empty() ? "." : s;
}

std::string_view fight_mode_word(skarda::MdsFightMode mode) {
  using M = skarda::MdsFightMode;
  switch (mode) {
    case M::FIST:
      return "FIST";
    case M::SINGLE_HANDED:
      return "1H";
    case M::DUAL_HANDED:
      return "2H";
    case M::BOW:
      return "BOW";
    case M::CROSSBOW:
      return "CBOW";
    case M::MAGIC:
      return "MAG";
    default:
      return "NONE";
  }
}

std::string frame_list(const std::vector<std::int32_t>& frames) {
  std::string s;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i != 0) s += ' ';
    s += std::to_string(frames[i]);
  }
  return s;
}

MsbWriter& MsbWriter::add(Chunk type, const std::vector<std::byte>& payload, bool ends_with_skipping_line) {
  if (type == Chunk::ANIMATION && _m_skipping_tail) {
    const auto separator = chunk(static_cast<std::uint16_t>(Chunk::UNKNOWN), {});
    _m_bytes.insert(_m_bytes.end(), separator.begin(), separator.end());
  }
  const auto bytes = chunk(static_cast<std::uint16_t>(type), payload);
  _m_bytes.insert(_m_bytes.end(), bytes.begin(), bytes.end());
  _m_skipping_tail = ends_with_skipping_line;
  return *this;
}

MsbWriter& MsbWriter::raw(Chunk type, const std::vector<std::byte>& payload) {
  const auto bytes = chunk(static_cast<std::uint16_t>(type), payload);
  _m_bytes.insert(_m_bytes.end(), bytes.begin(), bytes.end());
  _m_skipping_tail = false;
  return *this;
}

MsbWriter& MsbWriter::root(std::uint32_t version, std::string_view text) {
  return add(Chunk::ROOT, ByteWriter().u32(version).line(text).take(), false);
}

MsbWriter& MsbWriter::source(std::string_view path) {
  ByteWriter w;
  w.u32(2026).u16(12).u16(15).u16(7).u16(0).u16(0).u16(0);
  return add(Chunk::SOURCE, w.line(path).take(), false);
}

MsbWriter& MsbWriter::mesh_and_tree(const skarda::MdsSkeleton& skeleton) {
  return add(Chunk::MESH_AND_TREE, ByteWriter().u32(skeleton.disable_mesh ? 1 : 0).line(skeleton.name).take(),
             false);
}

MsbWriter& MsbWriter::register_mesh(std::string_view name) {
  return add(Chunk::REGISTER_MESH, ByteWriter().line(name).take(), true);
}

MsbWriter& MsbWriter::animation(const skarda::MdsAnimation& a) {
  ByteWriter w;
  w.line(a.name).u32(a.layer).line(a.next).f32(a.blend_in).f32(a.blend_out);
  w.line(flag_letters(a.flags)).line(a.model).line(direction_text(a.direction));
  w.i32(a.first_frame).i32(a.last_frame).f32(a.fps).f32(a.speed).f32(a.collision_volume_scale);
  return add(Chunk::ANIMATION, w.take(), false);
}

MsbWriter& MsbWriter::animation_with_events(const skarda::MdsAnimation& a) {
  animation(a);
  const std::size_t count = a.events.size() + a.pfx.size() + a.pfx_stop.size() + a.sfx.size() +
                            a.sfx_ground.size() + a.morph.size() + a.tremors.size();
  add(Chunk::ANIMATION_EVENTS, ByteWriter().u32(static_cast<std::uint32_t>(count)).take(), false);
  for (const auto& e : a.events) event_tag(e);
  for (const auto& e : a.pfx) event_pfx(e);
  for (const auto& e : a.pfx_stop) event_pfx_stop(e);
  for (const auto& e : a.sfx) event_sfx(e);
  for (const auto& e : a.sfx_ground) event_sfx_ground(e);
  for (const auto& e : a.morph) event_morph(e);
  for (const auto& e : a.tremors) event_tremor(e);
  return *this;
}

MsbWriter& MsbWriter::alias(const skarda::MdsAnimationAlias& a) {
  ByteWriter w;
  w.line(a.name).u32(a.layer).line(a.next).f32(a.blend_in).f32(a.blend_out);
  w.line(flag_letters(a.flags)).line(a.alias).line(direction_text(a.direction));
  return add(Chunk::ANIMATION_ALIAS, w.take(), false);
}

MsbWriter& MsbWriter::blend(const skarda::MdsAnimationBlend& b) {
  return add(Chunk::ANIMATION_BLEND, ByteWriter().line(b.name).line(b.next).f32(b.blend_in).f32(b.blend_out).take(),
             false);
}

MsbWriter& MsbWriter::combine(const skarda::MdsAnimationCombine& c) {
  ByteWriter w;
  w.line(c.name).u32(c.layer).line(c.next).f32(c.blend_in).f32(c.blend_out);
  w.line(flag_letters(c.flags)).line(c.model).i32(c.last_frame);
  return add(Chunk::ANIMATION_COMBINE, w.take(), false);
}

MsbWriter& MsbWriter::disable(std::string_view name) {
  return add(Chunk::ANIMATION_DISABLE, ByteWriter().line(name).take(), false);
}

MsbWriter& MsbWriter::model_tag(std::string_view bone, std::string_view keyword) {
  return add(Chunk::MODEL_TAG, ByteWriter().i32(0).line(keyword).line(bone).take(), true);
}

MsbWriter& MsbWriter::event_tag(std::int32_t frame, std::string_view keyword,
                                const std::vector<std::string_view>& fields) {
  ByteWriter w;
  w.i32(frame).line(keyword);
  for (const auto field : fields) w.line(field);
  return add(Chunk::EVENT_TAG, w.take(), !fields.empty());
}

MsbWriter& MsbWriter::event_tag(const skarda::MdsEventTag& tag) {
  using T                  = skarda::MdsEventType;
  const std::string frames = frame_list(tag.frames);
  std::vector<std::string_view> fields;
  switch (tag.type) {
    case T::ITEM_CREATE:
    case T::ITEM_EXCHANGE:
      fields = {tag.slot, tag.item};
      break;
    case T::ITEM_INSERT:
    case T::ITEM_REMOVE:
    case T::ITEM_DESTROY:
    case T::MUNITION_PLACE:
    case T::MUNITION_REMOVE:
    case T::SOUND_DRAW:
    case T::SOUND_UNDRAW:
    case T::TORCH_INVENTORY:
    case T::HIT_LIMB:
    case T::HIT_DIRECTION:
      fields = {tag.slot};
      break;
    case T::SET_FIGHT_MODE:
      fields = {fight_mode_word(tag.fight_mode)};
      break;
    case T::MESH_SWAP:
      fields = {tag.slot, tag.slot2};
      break;
    case T::DAMAGE_MULTIPLIER:
    case T::PARRY_FRAME:
    case T::OPTIMAL_FRAME:
    case T::HIT_END:
    case T::COMBO_WINDOW:
      fields = {frames};
      break;
    default:
      break;
  }
  return event_tag(tag.frame, event_keyword(tag.type), fields);
}

MsbWriter& MsbWriter::event_sfx(const skarda::MdsSoundEffect& s) {
  return add(Chunk::EVENT_SFX, ByteWriter().i32(s.frame).line(s.name).f32(s.range).u32(s.empty_slot).take(), false);
}

MsbWriter& MsbWriter::event_sfx_ground(const skarda::MdsSoundEffectGround& s) {
  return add(Chunk::EVENT_SFX_GROUND, ByteWriter().i32(s.frame).line(s.name).f32(s.range).u32(s.empty_slot).take(),
             false);
}

MsbWriter& MsbWriter::event_pfx(const skarda::MdsParticleEffect& p) {
  return add(Chunk::EVENT_PFX,
             ByteWriter().i32(p.frame).i32(p.index).line(p.name).line(p.position).u32(p.attached).take(), false);
}

MsbWriter& MsbWriter::event_pfx_stop(const skarda::MdsParticleEffectStop& p) {
  return add(Chunk::EVENT_PFX_STOP, ByteWriter().i32(p.frame).i32(p.index).take(), false);
}

MsbWriter& MsbWriter::event_morph(const skarda::MdsMorphAnimation& m) {
  return add(Chunk::EVENT_MM_ANI,
             ByteWriter().i32(m.frame).line(m.animation).line(m.node).f32(0.5f).f32(0.25f).take(), false);
}

MsbWriter& MsbWriter::event_tremor(const skarda::MdsCameraTremor& t) {
  return add(Chunk::EVENT_CAMERA_TREMOR,
             ByteWriter().i32(t.frame).i32(t.field1).i32(t.field2).i32(t.field3).i32(t.field4).take(), false);
}

MsbWriter& MsbWriter::end() {
  return add(Chunk::END, {}, false);
}

std::vector<std::byte> msb_script(const skarda::ModelScript& script) {
  MsbWriter w;
  w.root().source("model.mds").mesh_and_tree(script.skeleton);
  for (const auto& m : script.meshes) w.register_mesh(m);
  for (const auto& t : script.model_tags) w.model_tag(t.bone);
  for (const auto& a : script.aliases) w.alias(a);
  for (const auto& b : script.blends) w.blend(b);
  for (const auto& c : script.combinations) w.combine(c);
  for (const auto& d : script.disabled_animations) w.disable(d);
  for (const auto& a : script.animations) w.animation_with_events(a);
  return w.end().data();
}
}  // namespace skarda_kit
