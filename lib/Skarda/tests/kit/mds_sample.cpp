/*
 * Builds a model script whose content depends on nothing but the requested count, so two calls
 * with the same count give equal scripts. Each animation derives its fields from its index through
 * remainders with different divisors, which mixes the field values without random numbers.
 * Aliases, blends and combinations are added along the way for some of the animations, and the
 * fixed lists follow at the end.
 */
#include <skarda_kit/mds_sample.h>

#include <string>

namespace skarda_kit {
skarda::ModelScript sample_model_script(std::size_t animation_count) {
  using namespace skarda;
  ModelScript s;
  s.skeleton = {"HUMANS.MDH", true};
  s.meshes   = {"HUM_BODY_NAKED0.ASC", "HUM_HEAD.ASC"};

  for (std::size_t i = 0; i < animation_count; ++i) {
    const std::string n = std::to_string(i);
    MdsAnimation a;
    a.name                   = "S_ANI_" + n;
    a.layer                  = static_cast<std::uint32_t>(1 + i % 3);
    // Odd animations name their successor and even ones leave it empty: index 3 gets "S_ANI_4".
    // With an even count the last one therefore names an animation beyond the list.
    a.next                   = i % 2 ? "S_ANI_" + std::to_string(i + 1) : "";
    a.blend_in               = 0.1f;
    // Cycles through 0, 0.25, 0.5 and 0.75, all exact as floats.
    a.blend_out              = 0.25f * static_cast<float>(i % 4);
    a.flags                  = i % 2 ? AnimationFlags::MOVE | AnimationFlags::IDLE : AnimationFlags::NONE;
    a.model                  = "HUM_ANI_" + n + ".ASC";
    a.direction              = i % 5 == 0 ? AnimationDirection::BACKWARD : AnimationDirection::FORWARD;
    a.first_frame            = static_cast<std::int32_t>(i);
    a.last_frame             = static_cast<std::int32_t>(i + 40);
    a.fps                    = i % 3 ? 25.0f : 12.5f;
    a.collision_volume_scale = 1.0f;

    MdsEventTag create;
    create.frame = 3;
    create.type  = MdsEventType::ITEM_CREATE;
    create.slot  = "ZS_RIGHTHAND";
    create.item  = "ITMW_SWORD_" + n;
    MdsEventTag fight;
    fight.frame      = 5;
    fight.type       = MdsEventType::SET_FIGHT_MODE;
    fight.fight_mode = MdsFightMode::SINGLE_HANDED;
    MdsEventTag combo;
    combo.frame  = 0;
    combo.type   = MdsEventType::COMBO_WINDOW;
    // The last frame number is the index, so the lists differ between animations and may fall out
    // of ascending order.
    combo.frames = {10, 20, static_cast<std::int32_t>(i)};
    a.events     = {create, fight, combo};
    a.sfx        = {{7, "WHOOSH_" + n, 2500.0f, i % 2 == 0}};
    a.sfx_ground = {{9, "STEP", 1000.0f, false}};
    a.pfx        = {{11, static_cast<std::int32_t>(i % 4), "PFX_DUST", "BIP01 R FOOT", false}};
    a.pfx_stop   = {{30, static_cast<std::int32_t>(i % 4)}};
    if (i % 4 == 0) a.morph = {{2, "T_HURT", "HUM_HEAD"}};
    if (i % 8 == 0) a.tremors = {{20, 1, 200, 3, -4}};
    s.animations.push_back(std::move(a));

    // Holds for indexes 1, 5, 9 and so on, so a count of 0 or 1 gives none of these. The
    // combination refers to the alias pushed just above it, and the alias to the animation of the
    // same index.
    if (i % 4 == 1) {
      s.aliases.push_back({"T_ALIAS_" + n, 2, "", 0.2f, 0.3f, AnimationFlags::ROTATE, "S_ANI_" + n,
                           AnimationDirection::BACKWARD});
      s.blends.push_back({"T_BLEND_" + n, "S_ANI_" + n, 0.5f, 0.75f});
      s.combinations.push_back({"C_COMB_" + n, 9, "", 0.1f, 0.2f, AnimationFlags::QUEUE, "T_ALIAS_" + n, 4});
    }
  }
  s.disabled_animations = {"S_OLD"};
  s.model_tags          = {{"BIP01 HEAD"}, {"BIP01 R HAND"}};
  return s;
}
}  // namespace skarda_kit
