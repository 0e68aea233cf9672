/*
 * Turns a model script into its text form by streaming one statement after another into a string.
 * The outer function writes the model block and the animation list, and hands each animation to a
 * helper that writes its header line and event block. That helper passes event tags on to another,
 * which picks the fields by event type. Floats and quoted strings go through small shared helpers
 * so that they look the same in every statement.
 */
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/msb_writer.h>

#include <charconv>
#include <sstream>

namespace skarda_kit {
namespace {
using T = skarda::MdsEventType;

/// Shortest text that reads back as the same float, never in exponent form (no tokenizer would
/// take an "e").
std::string number(float v) {
  // Enough for any finite float in fixed form: the largest has 39 digits and the smallest positive
  // one, 1e-45, takes 47 characters. The result's error code is therefore not looked at.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Marks a text for output in double quotes. It holds a view, so the text must outlive the output
// statement. Nothing is escaped: a quote inside the text would end the string early for a reader.
struct Quoted {
  std::string_view text;
};
std::ostream& operator<<(std::ostream& out, Quoted q) {
  return out << '"' << q.text << '"';
}

const char* direction(skarda::AnimationDirection d) {
  return d == skarda::AnimationDirection::BACKWARD ? "R" : "F";
}

// Writes the frame and the keyword, then just the fields that the type uses. Values set in other
// fields of the tag do not reach the text.
void event_tag(std::ostream& out, const skarda::MdsEventTag& e) {
  out << "      *eventTag (" << e.frame << ' ' << Quoted{event_keyword(e.type)};
  switch (e.type) {
    case T::ITEM_CREATE:
    case T::ITEM_EXCHANGE:
      out << ' ' << Quoted{e.slot} << ' ' << Quoted{e.item};
      break;
    case T::ITEM_INSERT:
    case T::MUNITION_PLACE:
    case T::HIT_LIMB:
      out << ' ' << Quoted{e.slot};
      break;
    case T::MESH_SWAP:
      out << ' ' << Quoted{e.slot} << ' ' << Quoted{e.slot2};
      break;
    case T::SET_FIGHT_MODE:
      out << ' ' << Quoted{fight_mode_word(e.fight_mode)};
      break;
    case T::DAMAGE_MULTIPLIER:
    case T::PARRY_FRAME:
    case T::OPTIMAL_FRAME:
    case T::HIT_END:
    case T::COMBO_WINDOW:
      out << ' ' << Quoted{frame_list(e.frames)};
      break;
    // The remaining types carry no arguments beyond frame and keyword.
    default:
      break;
  }
  out << (e.attached ? " ATTACH)\n" : ")\n");
}

void animation(std::ostream& out, const skarda::MdsAnimation& a) {
  // The values before FPS are told apart by position alone, so their order is part of the format.
  // The sample's animation 1 gives "S_ANI_1" 2 "S_ANI_2" 0.1 0.25, its flags, "HUM_ANI_1.ASC" F 1
  // 41 FPS:25 CVS:1.
  out << "    ani (" << Quoted{a.name} << ' ' << a.layer << ' ' << Quoted{a.next} << ' ' << number(a.blend_in)
      << ' ' << number(a.blend_out) << ' ' << flag_letters(a.flags) << ' ' << Quoted{a.model} << ' '
      << direction(a.direction) << ' ' << a.first_frame << ' ' << a.last_frame << " FPS:" << number(a.fps)
      << " CVS:" << number(a.collision_volume_scale) << ")\n    {\n";
  // Events are grouped by kind and keep their list order within it; they are not sorted by frame.
  for (const auto& e : a.events) event_tag(out, e);
  for (const auto& e : a.pfx)
    out << "      *eventPFX (" << e.frame << ' ' << e.index << ' ' << Quoted{e.name} << ' '
        << Quoted{e.position} << (e.attached ? " ATTACH)\n" : ")\n");
  for (const auto& e : a.pfx_stop) out << "      *eventPFXStop (" << e.frame << ' ' << e.index << ")\n";
  for (const auto& e : a.sfx)
    out << "      *eventSFX (" << e.frame << ' ' << Quoted{e.name} << " R:" << number(e.range)
        << (e.empty_slot ? " EMPTY_SLOT)\n" : ")\n");
  // The range is left out here, unlike in the statement for ordinary sounds, because this form has
  // no place for it.
  for (const auto& e : a.sfx_ground)
    out << "      *eventSFXGrnd (" << e.frame << ' ' << Quoted{e.name}
        << (e.empty_slot ? " EMPTY_SLOT)\n" : ")\n");
  for (const auto& e : a.morph)
    out << "      *eventMMStartAni (" << e.frame << ' ' << Quoted{e.animation} << ' ' << Quoted{e.node}
        << ")\n";
  for (const auto& e : a.tremors)
    out << "      *eventCamTremor (" << e.frame << ' ' << e.field1 << ' ' << e.field2 << ' ' << e.field3
        << ' ' << e.field4 << ")\n";
  out << "    }\n";
}
}  // namespace

std::string mds_script(const skarda::ModelScript& script, std::string_view name) {
  std::ostringstream out;
  out << "Model (" << Quoted{name} << ")\n{\n";
  out << "  meshAndTree (" << Quoted{script.skeleton.name}
      << (script.skeleton.disable_mesh ? " DONT_USE_MESH)\n" : ")\n");
  for (const auto& m : script.meshes) out << "  registerMesh (" << Quoted{m} << ")\n";
  out << "  aniEnum\n  {\n";
  for (const auto& a : script.animations) animation(out, a);
  for (const auto& a : script.aliases)
    out << "    aniAlias (" << Quoted{a.name} << ' ' << a.layer << ' ' << Quoted{a.next} << ' '
        << number(a.blend_in) << ' ' << number(a.blend_out) << ' ' << flag_letters(a.flags) << ' '
        << Quoted{a.alias} << ' ' << direction(a.direction) << ")\n";
  for (const auto& b : script.blends)
    out << "    aniBlend (" << Quoted{b.name} << ' ' << Quoted{b.next} << ' ' << number(b.blend_in) << ' '
        << number(b.blend_out) << ")\n";
  for (const auto& c : script.combinations)
    out << "    aniComb (" << Quoted{c.name} << ' ' << c.layer << ' ' << Quoted{c.next} << ' '
        << number(c.blend_in) << ' ' << number(c.blend_out) << ' ' << flag_letters(c.flags) << ' '
        << Quoted{c.model} << ' ' << c.last_frame << ")\n";
  for (const auto& d : script.disabled_animations) out << "    aniDisable (" << Quoted{d} << ")\n";
  // The first argument is a fixed word; the script stores just the bone.
  for (const auto& t : script.model_tags) out << "    modelTag (\"DEF_HIT_LIMB\" " << Quoted{t.bone} << ")\n";
  // Closes the animation list and then the model block, both opened above.
  out << "  }\n}\n";
  return out.str();
}
}  // namespace skarda_kit
