/*
 * Converts the script's effect and key instances into VisualFx and VisualFx::Key records, turning
 * text into vectors, modes and pointers to other effects, and seconds into milliseconds. The
 * constructor first copies the base instance, then finds the key instances in the same VM by names
 * derived from the effect's own. key() afterwards only selects among the records found then.
 * Effects named in a field are requested from the game while the record that names them is still
 * being built.
 */
#include "visualfx.h"

#include "graphics/pfx/particlefx.h"
#include "morrak.h"
#include "utils/parser.h"
#include "utils/saturate.h"
#include "world/objects/pfxemitter.h"

#include <skarda/addon/effect_base.h>
#include <skarda/addon/particle_effect_emit_key.h>
#include <skarda/vm.h>

#include <cctype>
#include <memory>
#include <string>

namespace {

// The order has to match the values of SpellFxKey: the constructor fills keys in this order and
// key() indexes them by the enum value.
const char* const keyName[5] = {"OPEN", "INIT", "CAST", "INVEST", "COLLIDE"};

// An empty name means the script names no effect; it gives null without asking the game, as does a
// missing game instance.
const VisualFx* loadVfx(std::string_view name) {
  Morrak* game = Morrak::inst();
  return game != nullptr && !name.empty() ? game->loadVisualFx(name) : nullptr;
}

const ParticleFx* loadPfx(std::string_view name) {
  Morrak* game = Morrak::inst();
  return game != nullptr && !name.empty() ? game->loadParticleFx(name, false) : nullptr;
}

// An empty text stays nullopt, which keeps a value the script left out apart from an explicit zero
// vector.
VisualFx::OptVec3 optVec3(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return Parser::loadVec3(s);
}

// The key record of that instance name, or false when the script has no such symbol.
bool readKey(skarda::DaedalusVm& vm, const std::string& name, VisualFx::Key& out) {
  // When the symbol is missing, out is left untouched, so the caller must go by the return value.
  skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  if (sym == nullptr) return false;
  auto rec = std::make_shared<skarda::IParticleEffectEmitKey>();
  vm.init_instance(rec, sym);
  out = VisualFx::Key(*rec);
  return true;
}

}  // namespace

uint64_t VisualFx::fromSeconds(float s) {
  // Written as a negation so that NaN gives 0 too, like a negative time. 1.5 seconds give 1500.
  if (!(s >= 0)) return 0;
  return saturateCast<uint64_t>(s * 1000.f);
}

VisualFx::Key::Key(const skarda::IParticleEffectEmitKey& k) {
  visName                 = loadPfx(k.vis_name_s);
  visSizeScale            = k.vis_size_scale;
  scaleDuration           = k.scale_duration;
  pfx_ppsValue            = k.pfx_pps_value;
  pfx_ppsIsSmoothChg      = k.pfx_pps_is_smooth_chg != 0;
  pfx_ppsIsLoopingChg     = k.pfx_pps_is_looping_chg != 0;
  pfx_flyGravity          = optVec3(k.pfx_fly_gravity_s);
  pfx_shpDim              = optVec3(k.pfx_shp_dim_s);
  pfx_shpIsVolumeChg      = k.pfx_shp_is_volume_chg != 0;
  pfx_shpScaleFPS         = k.pfx_shp_scale_fps;
  // The source field really is spelled this way in the script library's record.
  pfx_shpDistribWalkSpeed = k.pfx_shp_distrib_walks_peed;
  pfx_shpOffsetVec        = optVec3(k.pfx_shp_offset_vec_s);
  pfx_shpDistribType_S    = k.pfx_shp_distrib_type_s;
  pfx_dirMode_S           = k.pfx_dir_mode_s;
  pfx_dirFOR_S            = k.pfx_dir_for_s;
  pfx_dirModeTargetFOR_S  = k.pfx_dir_mode_target_for_s;
  pfx_dirModeTargetPos_S  = k.pfx_dir_mode_target_pos_s;
  pfx_velAvg              = k.pfx_vel_avg;
  pfx_lspPartAvg          = k.pfx_lsp_part_avg;
  pfx_visAlphaStart       = k.pfx_vis_alpha_start;
  lightPresetName         = k.light_preset_name;
  lightRange              = k.light_range;
  sfxID                   = k.sfx_id;
  sfxIsAmbient            = k.sfx_is_ambient;
  emCreateFXID            = loadVfx(k.em_create_fx_id);
  emFlyGravity            = k.em_fly_gravity;
  emSelfRotVel            = optVec3(k.em_self_rot_vel_s);
  // An empty text leaves emTrjMode at its member default instead of parsing it, unlike the base
  // effect, which parses its mode in any case.
  if (!k.em_trj_mode_s.empty()) emTrjMode = loadTrajectory(k.em_trj_mode_s);
  emTrjEaseVel     = k.em_trj_ease_vel;
  emCheckCollision = k.em_check_collision != 0;
  emFXLifeSpan     = fromSeconds(k.em_fx_lifespan);
}

VisualFx::VisualFx(const skarda::IEffectBase& src, skarda::DaedalusVm& vm, std::string_view name) {
  visName_S                = src.vis_name_s;
  visSize                  = Parser::loadVec2(src.vis_size_s);
  visAlpha                 = src.vis_alpha;
  visAlphaBlendFunc        = Parser::loadAlpha(src.vis_alpha_blend_func_s);
  emTrjMode                = loadTrajectory(src.em_trj_mode_s);
  emTrjOriginNode          = src.em_trj_origin_node;
  emTrjTargetNode          = src.em_trj_target_node;
  emTrjTargetRange         = src.em_trj_target_range;
  emTrjTargetAzi           = src.em_trj_target_azi;
  emTrjTargetElev          = src.em_trj_target_elev;
  emTrjNumKeys             = src.em_trj_num_keys;
  emTrjNumKeysVar          = src.em_trj_num_keys_var;
  emTrjAngleElevVar        = src.em_trj_angle_elev_var;
  emTrjAngleHeadVar        = src.em_trj_angle_head_var;
  emTrjKeyDistVar          = src.em_trj_key_dist_var;
  emTrjLoopMode            = loadLoopmode(src.em_trj_loop_mode_s);
  emTrjEaseFunc            = loadEaseFunc(src.em_trj_ease_func_s);
  emTrjEaseVel             = src.em_trj_ease_vel;
  emTrjDynUpdateDelay      = src.em_trj_dyn_update_delay;
  emTrjDynUpdateTargetOnly = src.em_trj_dyn_update_target_only != 0;
  emFXCreate               = loadVfx(src.em_fx_create_s);
  emFXInvestOrigin         = src.em_fx_invest_origin_s;
  emFXInvestTarget         = src.em_fx_invest_target_s;
  emFXTriggerDelay         = fromSeconds(src.em_fx_trigger_delay);
  emFXCreatedOwnTrj        = src.em_fx_create_down_trj != 0;
  emActionCollDyn          = strToColision(src.em_action_coll_dyn_s);
  emActionCollStat         = strToColision(src.em_action_coll_stat_s);
  emFXCollStat             = loadVfx(src.em_fx_coll_stat_s);
  emFXCollDyn              = loadVfx(src.em_fx_coll_dyn_s);
  emFXCollDynPerc          = loadVfx(src.em_fx_coll_dyn_perc_s);
  emFXCollStatAlign        = loadCollisionAlign(src.em_fx_coll_stat_align_s);
  emFXCollDynAlign         = loadCollisionAlign(src.em_fx_coll_dyn_align_s);
  emFXLifeSpan             = fromSeconds(src.em_fx_lifespan);
  emCheckCollision         = src.em_check_collision != 0;
  emAdjustShpToOrigin      = src.em_adjust_shp_to_origin != 0;
  emInvestNextKeyDuration  = fromSeconds(src.em_invest_next_key_duration);
  emFlyGravity             = src.em_fly_gravity;
  // A key leaves this vector unset when the text is empty; the base effect parses the text
  // regardless.
  emSelfRotVel             = Parser::loadVec3(src.em_self_rot_vel_s);
  for (size_t i = 0; i < 5; ++i) userString[i] = src.user_string[i];
  lightPresetName = src.light_preset_name;
  sfxID           = src.sfx_id;
  sfxIsAmbient    = src.sfx_is_ambient != 0;
  sendAssessMagic = src.send_assess_magic != 0;
  secsPerDamage   = src.secs_per_damage;
  // Only the origin node is upper-cased; the target node keeps the script's spelling. The cast
  // matters because toupper is undefined for negative char values.
  for (auto& c : emTrjOriginNode) c = char(std::toupper(uint8_t(c)));

  // The name must be the effect's instance name as the script spells it: for FIRE the lookups are
  // FIRE_KEY_OPEN, FIRE_KEY_INIT and so on, then FIRE_KEY_INVEST_1 upwards.
  const std::string base = std::string(name) + "_KEY_";
  // Where hasKey stays false the entry in keys was never filled from the script, so test the flag
  // before using it.
  for (size_t k = 0; k < 5; ++k) hasKey[k] = readKey(vm, base + keyName[k], keys[k]);
  // Invest levels are numbered from 1 without gaps; the first missing one ends the list.
  for (size_t n = 1;; ++n) {
    // With levels 1, 2 and 4 in the script two entries are kept, as the failed lookup of 3 ends
    // the loop. Level n lands at index n - 1, which key() relies on.
    Key k;
    if (!readKey(vm, base + "INVEST_" + std::to_string(n), k)) break;
    investKeys.push_back(std::move(k));
  }
}

// The emitter is made from the visual's name on each call, whereas a key holds its particle effect
// as a pointer resolved at load.
PfxEmitter VisualFx::visual(World& owner) const { return PfxEmitter(owner, visName_S); }

// The returned pointer leads into this object's own storage, so it must not outlive the VisualFx,
// and adding to investKeys after construction could leave it dangling.
const VisualFx::Key* VisualFx::key(SpellFxKey k, int32_t level) const {
  // Count and anything above it would index past the keys.
  if (k == SpellFxKey::Count || uint8_t(k) > uint8_t(SpellFxKey::Count)) return nullptr;
  // Level 0 or below falls through to the plain INVEST key. A level beyond the list gives null and
  // does not fall back to that key: with two levels stored, level 2 returns index 1 and level 3
  // returns null.
  if (k == SpellFxKey::Invest && level >= 1) {
    const size_t at = size_t(level) - 1;
    return at < investKeys.size() ? &investKeys[at] : nullptr;
  }
  const size_t id = size_t(k);
  return hasKey[id] ? &keys[id] : nullptr;
}
