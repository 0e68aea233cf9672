#pragma once
#include <skarda/chunk_types.h>
#include <skarda/model_script.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// Writes binary model scripts chunk by chunk, each field as its reader expects it: flags as
/// letters, directions as "F"/"R", frame lists as blank-separated numbers.
///
/// Some chunks end in a line whose reader also consumes the white space after it; an ANIMATION
/// chunk starts with 0x20, so after such a chunk the writer puts an empty UNKNOWN chunk before an
/// ANIMATION. Use `raw` to build the unprotected sequence.
class MsbWriter {
 public:
  MsbWriter& root(std::uint32_t version = 1, std::string_view text = "");
  MsbWriter& source(std::string_view path = "");
  MsbWriter& mesh_and_tree(const skarda::MdsSkeleton& skeleton);
  MsbWriter& register_mesh(std::string_view name);
  /// The animation chunk alone; its events follow with `event_*` or `animation_with_events`.
  MsbWriter& animation(const skarda::MdsAnimation& ani);
  /// The animation followed by an ANIMATION_EVENTS chunk and every event of its lists.
  MsbWriter& animation_with_events(const skarda::MdsAnimation& ani);
  MsbWriter& alias(const skarda::MdsAnimationAlias& alias);
  MsbWriter& blend(const skarda::MdsAnimationBlend& blend);
  MsbWriter& combine(const skarda::MdsAnimationCombine& comb);
  MsbWriter& disable(std::string_view name);
  MsbWriter& model_tag(std::string_view bone, std::string_view keyword = "DEF_HIT_LIMB");
  /// The keyword is the first one `event_types` names for the tag's type.
  MsbWriter& event_tag(const skarda::MdsEventTag& tag);
  /// An EVENT_TAG with the keyword and the field lines as given.
  MsbWriter& event_tag(std::int32_t frame, std::string_view keyword, const std::vector<std::string_view>& fields);
  MsbWriter& event_sfx(const skarda::MdsSoundEffect& sfx);
  MsbWriter& event_sfx_ground(const skarda::MdsSoundEffectGround& sfx);
  MsbWriter& event_pfx(const skarda::MdsParticleEffect& pfx);
  MsbWriter& event_pfx_stop(const skarda::MdsParticleEffectStop& stop);
  MsbWriter& event_morph(const skarda::MdsMorphAnimation& morph);
  MsbWriter& event_tremor(const skarda::MdsCameraTremor& tremor);
  MsbWriter& end();
  /// Any chunk, unguarded.
  MsbWriter& raw(skarda::ModelScriptBinaryChunkType type, const std::vector<std::byte>& payload = {});

  [[nodiscard]] const std::vector<std::byte>& data() const noexcept { return _m_bytes; }

 private:
  MsbWriter& add(skarda::ModelScriptBinaryChunkType type, const std::vector<std::byte>& payload,
                 bool ends_with_skipping_line);

  std::vector<std::byte> _m_bytes;
  bool _m_skipping_tail = false;
};

/// The whole script in binary form: ROOT, SOURCE, the skeleton, meshes, model tags, aliases,
/// blends, combinations, disabled animations, then every animation with its events, and END.
std::vector<std::byte> msb_script(const skarda::ModelScript& script);

/// Keyword, flag and direction texts shared by the two writers.
std::string_view event_keyword(skarda::MdsEventType type);
std::string flag_letters(skarda::AnimationFlags flags);
std::string_view fight_mode_word(skarda::MdsFightMode mode);
std::string frame_list(const std::vector<std::int32_t>& frames);
}  // namespace skarda_kit
