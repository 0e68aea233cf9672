#include <skarda_kit/mds_writer.h>
#include <skarda_kit/msb_writer.h>

#include <charconv>

namespace skarda_kit {
namespace {
using T = skarda::MdsEventType;

std::string number(float v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string direction(skarda::AnimationDirection d) {
  return d == skarda::AnimationDirection::BACKWARD ? "R" : "F";
}

std::string event_tag(const skarda::MdsEventTag& e) {
  std::string s = "*eventTag (" + std::to_string(e.frame) + " " + quoted(event_keyword(e.type));
  switch (e.type) {
    case T::ITEM_CREATE:
    case T::ITEM_EXCHANGE:
      s += " " + quoted(e.slot) + " " + quoted(e.item);
      break;
    case T::ITEM_INSERT:
    case T::MUNITION_PLACE:
    case T::HIT_LIMB:
      s += " " + quoted(e.slot);
      break;
    case T::MESH_SWAP:
      s += " " + quoted(e.slot) + " " + quoted(e.slot2);
      break;
    case T::SET_FIGHT_MODE:
      s += " " + quoted(fight_mode_word(e.fight_mode));
      break;
    case T::DAMAGE_MULTIPLIER:
    case T::PARRY_FRAME:
    case T::OPTIMAL_FRAME:
    case T::HIT_END:
    case T::COMBO_WINDOW:
      s += " " + quoted(frame_list(e.frames));
      break;
    default:
      break;
  }
  if (e.attached) s += " ATTACH";
  return s + ")";
}

void animation(std::string& out, const skarda::MdsAnimation& a) {
  out += "    ani (" + quoted(a.name) + " " + std::to_string(a.layer) + " " + quoted(a.next) + " " +
         number(a.blend_in) + " " + number(a.blend_out) + " " + flag_letters(a.flags) + " " +
         quoted(a.model) + " " + direction(a.direction) + " " + std::to_string(a.first_frame) + " " +
         std::to_string(a.last_frame) + " FPS:" + number(a.fps) + " CVS:" + number(a.collision_volume_scale) +
         ")\n    {\n";
  for (const auto& e : a.events) out += "      " + event_tag(e) + "\n";
  for (const auto& e : a.pfx)
    out += "      *eventPFX (" + std::to_string(e.frame) + " " + std::to_string(e.index) + " " +
           quoted(e.name) + " " + quoted(e.position) + (e.attached ? " ATTACH" : "") + ")\n";
  for (const auto& e : a.pfx_stop)
    out += "      *eventPFXStop (" + std::to_string(e.frame) + " " + std::to_string(e.index) + ")\n";
  for (const auto& e : a.sfx)
    out += "      *eventSFX (" + std::to_string(e.frame) + " " + quoted(e.name) + " R:" + number(e.range) +
           (e.empty_slot ? " EMPTY_SLOT" : "") + ")\n";
  for (const auto& e : a.sfx_ground)
    out += "      *eventSFXGrnd (" + std::to_string(e.frame) + " " + quoted(e.name) +
           (e.empty_slot ? " EMPTY_SLOT" : "") + ")\n";
  for (const auto& e : a.morph)
    out += "      *eventMMStartAni (" + std::to_string(e.frame) + " " + quoted(e.animation) + " " +
           quoted(e.node) + ")\n";
  for (const auto& e : a.tremors)
    out += "      *eventCamTremor (" + std::to_string(e.frame) + " " + std::to_string(e.field1) + " " +
           std::to_string(e.field2) + " " + std::to_string(e.field3) + " " + std::to_string(e.field4) + ")\n";
  out += "    }\n";
}
}  // namespace

std::string mds_script(const skarda::ModelScript& script, std::string_view name) {
  std::string out = "Model (" + quoted(name) + ")\n{\n";
  out += "  meshAndTree (" + quoted(script.skeleton.name) +
         (script.skeleton.disable_mesh ? " DONT_USE_MESH" : "") + ")\n";
  for (const auto& m : script.meshes) out += "  registerMesh (" + quoted(m) + ")\n";
  out += "  aniEnum\n  {\n";
  for (const auto& a : script.animations) animation(out, a);
  for (const auto& a : script.aliases)
    out += "    aniAlias (" + quoted(a.name) + " " + std::to_string(a.layer) + " " + quoted(a.next) + " " +
           number(a.blend_in) + " " + number(a.blend_out) + " " + flag_letters(a.flags) + " " +
           quoted(a.alias) + " " + direction(a.direction) + ")\n";
  for (const auto& b : script.blends)
    out += "    aniBlend (" + quoted(b.name) + " " + quoted(b.next) + " " + number(b.blend_in) + " " +
           number(b.blend_out) + ")\n";
  for (const auto& c : script.combinations)
    out += "    aniComb (" + quoted(c.name) + " " + std::to_string(c.layer) + " " + quoted(c.next) + " " +
           number(c.blend_in) + " " + number(c.blend_out) + " " + flag_letters(c.flags) + " " +
           quoted(c.model) + " " + std::to_string(c.last_frame) + ")\n";
  for (const auto& d : script.disabled_animations) out += "    aniDisable (" + quoted(d) + ")\n";
  for (const auto& t : script.model_tags) out += "    modelTag (\"DEF_HIT_LIMB\" " + quoted(t.bone) + ")\n";
  out += "  }\n}\n";
  return out;
}
}  // namespace skarda_kit
