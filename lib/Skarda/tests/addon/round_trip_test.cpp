// Every instance class against its member table: each member must reach the native field of its
// name, with the field's kind and element count, in both directions.
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusInstance;
using skarda::DaedalusMemberKind;
using skarda::DaedalusScript;
using skarda_kit::AddonClass;
using skarda_kit::ScriptBuilder;

/// A record whose type is set as the virtual machine sets it when it creates the instance.
template <typename R>
struct Bound : R {
  // The type is that of `R`, not of `Bound<R>`, because `R` is what the symbols are registered
  // for. `this->` is needed as the base depends on a template parameter and its members are not
  // found by plain name.
  Bound() { this->_m_type = &typeid(R); }
};

/// Where a native field lies in a record, and what it holds.
struct FieldView {
  // Selects the accessor that may be used: `int_at` and `set_int` for INT, `float_at` for FLOAT,
  // `string_at` for STRING. The accessors do not check it themselves, so callers switch on it
  // first.
  DaedalusMemberKind kind;
  // Address of the first element inside the record. The view does not own it and is valid only as
  // long as that record lives.
  void* at;
  // Number of elements, 1 for a field that is not an array. Indexes passed to the accessors must
  // stay below it.
  std::size_t count;

  // Copies the bytes instead of reading through an int pointer, because the field may be declared
  // as an enumeration. Elements are 4 bytes wide, which `kind_of` enforces for INT fields, so
  // element 2 starts at byte 8.
  [[nodiscard]] std::int32_t int_at(std::size_t i) const {
    std::int32_t v;
    std::memcpy(&v, static_cast<char*>(at) + i * 4, 4);
    return v;
  }
  // Const although it writes: the view itself stays unchanged, only the record it points into is
  // modified. The bytes are copied for the same reason as in `int_at`.
  void set_int(std::size_t i, std::int32_t v) const { std::memcpy(static_cast<char*>(at) + i * 4, &v, 4); }
  // Returns a reference into the record, so the same accessor serves for reading and for
  // assignment.
  [[nodiscard]] float& float_at(std::size_t i) const { return static_cast<float*>(at)[i]; }
  // Refers to a live string object in the record. Assigning through it runs the normal string
  // assignment, which an overwrite of the bytes would not.
  [[nodiscard]] std::string& string_at(std::size_t i) const { return static_cast<std::string*>(at)[i]; }
};

// Derives the kind from the C++ type of the field, independently of what the script declares. The
// test later compares this with the kind of the script member, so a field of the wrong type is
// noticed even where both are 4 bytes wide.
template <typename T>
constexpr DaedalusMemberKind kind_of() {
  if constexpr (std::is_same_v<T, float>)
    return DaedalusMemberKind::FLOAT;
  else if constexpr (std::is_same_v<T, std::string>)
    return DaedalusMemberKind::STRING;
  else {
    // Whatever is neither float nor string must be a 32-bit int or an enumeration of 4 bytes. A
    // bool or a one-byte enumeration stops the build here; otherwise the 4-byte copies in
    // `FieldView` would reach into the neighbouring fields.
    static_assert(std::is_same_v<T, std::int32_t> || (std::is_enum_v<T> && sizeof(T) == 4));
    return DaedalusMemberKind::INT;
  }
}

// Turns a reference to a field into a view that no longer depends on the field's type. `F` is
// deduced with its array bound, so an `std::int32_t[5]` becomes kind INT with a count of 5, and a
// single string becomes kind STRING with a count of 1.
template <typename F>
FieldView view_of(F& field) {
  // The element type decides the kind, and the bound of the array type gives the count. Both come
  // from the record's declaration, so a resized native array is seen without a change to the field
  // tables.
  if constexpr (std::is_array_v<F>) {
    return {kind_of<std::remove_extent_t<F>>(), &field[0], std::extent_v<F>};
  } else {
    return {kind_of<F>(), &field, 1};
  }
}

// Connects the name of a script member, without the class prefix, to a way of finding its native
// field in a given record. The function hides the types of record and field, so fields of all
// kinds fit into one vector.
struct NativeField {
  std::string member;
  std::function<FieldView(DaedalusInstance&)> view;
};

// `R` and `F` are both deduced from the member pointer, so a table entry needs just the script
// name and the address of the member. For an array member `F` is the whole array type, which
// `view_of` needs to find the count.
template <typename R, typename F>
NativeField field(std::string member, F R::*p) {
  // Only the member pointer is captured, so the same entry works on any number of records. The
  // cast down to `R` is not checked at run time: the caller must pass a record of the class the
  // entry was written for, which the test ensures by using `make` of the same case.
  return {std::move(member), [p](DaedalusInstance& i) { return view_of(static_cast<R&>(i).*p); }};
}

// What the test needs to know about one class, with the record type hidden behind function
// objects. That lets a single test body run for all of them.
struct RecordCase {
  // Name of the class in the script. It selects the member table of the kit, prefixes the symbol
  // names and serves as the name of the test.
  std::string cls;
  void (*register_)(DaedalusScript&);
  // Creates a new record with its type already set. The test calls it three times, so each of its
  // stages starts from a record no other stage has written to.
  std::function<std::unique_ptr<DaedalusInstance>()> make;
  // One entry for each member of the class. Their order is free, since the test searches by name,
  // but the number must equal that of the kit's table.
  std::vector<NativeField> fields;
};

// `R` appears in no parameter and must be given explicitly. It supplies both the registration
// function and the record type, so these two cannot come from different classes.
template <typename R>
RecordCase record_case(std::string cls, std::vector<NativeField> fields) {
  // `make` returns the record through a pointer to `DaedalusInstance`; the field entries cast it
  // back to `R`. `Bound<R>` derives from `R`, so that cast is valid.
  return {std::move(cls), &R::register_, [] { return std::make_unique<Bound<R>>(); }, std::move(fields)};
}

// The hand-written counterpart of the kit's member tables: the kit says what the script declares,
// this says which native field each member has to reach. A static inside a function is built on
// its first use, so the table is ready whenever GoogleTest asks for the parameters.
const std::vector<RecordCase>& record_cases() {
  // A new script member needs an entry here as well as in the kit, or the size check at the start
  // of the test fails. The strings are compared with the kit's names as spelled, including
  // SCEMENAME, and must not be tidied. Pairing a name with the wrong field of equal kind and count
  // still compiles; the distinct test values are what reveal it.
  static const std::vector<RecordCase> cases = {
      record_case<skarda::INpc>(
          "C_NPC",
          {
              field("ID", &skarda::INpc::id),
              field("NAME", &skarda::INpc::name),
              field("SLOT", &skarda::INpc::slot),
              field("NPCTYPE", &skarda::INpc::type),
              field("FLAGS", &skarda::INpc::flags),
              field("ATTRIBUTE", &skarda::INpc::attribute),
              field("PROTECTION", &skarda::INpc::protection),
              field("DAMAGE", &skarda::INpc::damage),
              field("DAMAGETYPE", &skarda::INpc::damage_type),
              field("GUILD", &skarda::INpc::guild),
              field("LEVEL", &skarda::INpc::level),
              field("MISSION", &skarda::INpc::mission),
              field("FIGHT_TACTIC", &skarda::INpc::fight_tactic),
              field("WEAPON", &skarda::INpc::weapon),
              field("VOICE", &skarda::INpc::voice),
              field("VOICEPITCH", &skarda::INpc::voice_pitch),
              field("BODYMASS", &skarda::INpc::body_mass),
              field("DAILY_ROUTINE", &skarda::INpc::daily_routine),
              field("START_AISTATE", &skarda::INpc::start_aistate),
              field("SPAWNPOINT", &skarda::INpc::spawnpoint),
              field("SPAWNDELAY", &skarda::INpc::spawn_delay),
              field("SENSES", &skarda::INpc::senses),
              field("SENSES_RANGE", &skarda::INpc::senses_range),
              field("AIVAR", &skarda::INpc::aivar),
              field("WP", &skarda::INpc::wp),
              field("EXP", &skarda::INpc::exp),
              field("EXP_NEXT", &skarda::INpc::exp_next),
              field("LP", &skarda::INpc::lp),
              field("HITCHANCE", &skarda::INpc::hitchance),
              field("BODYSTATEINTERRUPTABLEOVERRIDE", &skarda::INpc::bodystate_interruptable_override),
              field("NOFOCUS", &skarda::INpc::no_focus),
              field("EFFECT", &skarda::INpc::effect),
          }),
      record_case<skarda::IItem>("C_ITEM",
                                 {
                                     field("ID", &skarda::IItem::id),
                                     field("NAME", &skarda::IItem::name),
                                     field("NAMEID", &skarda::IItem::name_id),
                                     field("HP", &skarda::IItem::hp),
                                     field("HP_MAX", &skarda::IItem::hp_max),
                                     field("MAINFLAG", &skarda::IItem::main_flag),
                                     field("FLAGS", &skarda::IItem::flags),
                                     field("WEIGHT", &skarda::IItem::weight),
                                     field("VALUE", &skarda::IItem::value),
                                     field("DAMAGETYPE", &skarda::IItem::damage_type),
                                     field("DAMAGETOTAL", &skarda::IItem::damage_total),
                                     field("DAMAGE", &skarda::IItem::damage),
                                     field("WEAR", &skarda::IItem::wear),
                                     field("PROTECTION", &skarda::IItem::protection),
                                     field("NUTRITION", &skarda::IItem::nutrition),
                                     field("COND_ATR", &skarda::IItem::cond_atr),
                                     field("COND_VALUE", &skarda::IItem::cond_value),
                                     field("CHANGE_ATR", &skarda::IItem::change_atr),
                                     field("CHANGE_VALUE", &skarda::IItem::change_value),
                                     field("MAGIC", &skarda::IItem::magic),
                                     field("ON_EQUIP", &skarda::IItem::on_equip),
                                     field("ON_UNEQUIP", &skarda::IItem::on_unequip),
                                     field("ON_STATE", &skarda::IItem::on_state),
                                     field("OWNER", &skarda::IItem::owner),
                                     field("OWNERGUILD", &skarda::IItem::owner_guild),
                                     field("DISGUISEGUILD", &skarda::IItem::disguise_guild),
                                     field("VISUAL", &skarda::IItem::visual),
                                     field("VISUAL_CHANGE", &skarda::IItem::visual_change),
                                     field("VISUAL_SKIN", &skarda::IItem::visual_skin),
                                     field("SCEMENAME", &skarda::IItem::scheme_name),
                                     field("MATERIAL", &skarda::IItem::material),
                                     field("MUNITION", &skarda::IItem::munition),
                                     field("SPELL", &skarda::IItem::spell),
                                     field("RANGE", &skarda::IItem::range),
                                     field("MAG_CIRCLE", &skarda::IItem::mag_circle),
                                     field("DESCRIPTION", &skarda::IItem::description),
                                     field("TEXT", &skarda::IItem::text),
                                     field("COUNT", &skarda::IItem::count),
                                     field("INV_ZBIAS", &skarda::IItem::inv_zbias),
                                     field("INV_ROTX", &skarda::IItem::inv_rot_x),
                                     field("INV_ROTY", &skarda::IItem::inv_rot_y),
                                     field("INV_ROTZ", &skarda::IItem::inv_rot_z),
                                     field("INV_ANIMATE", &skarda::IItem::inv_animate),
                                     field("EFFECT", &skarda::IItem::effect),
                                 }),
      record_case<skarda::IInfo>("C_INFO",
                                 {
                                     field("NPC", &skarda::IInfo::npc),
                                     field("NR", &skarda::IInfo::nr),
                                     field("IMPORTANT", &skarda::IInfo::important),
                                     field("CONDITION", &skarda::IInfo::condition),
                                     field("INFORMATION", &skarda::IInfo::information),
                                     field("DESCRIPTION", &skarda::IInfo::description),
                                     field("TRADE", &skarda::IInfo::trade),
                                     field("PERMANENT", &skarda::IInfo::permanent),
                                 }),
      record_case<skarda::IMission>("C_MISSION",
                                    {
                                        field("NAME", &skarda::IMission::name),
                                        field("DESCRIPTION", &skarda::IMission::description),
                                        field("DURATION", &skarda::IMission::duration),
                                        field("IMPORTANT", &skarda::IMission::important),
                                        field("OFFERCONDITIONS", &skarda::IMission::offer_conditions),
                                        field("OFFER", &skarda::IMission::offer),
                                        field("SUCCESSCONDITIONS", &skarda::IMission::success_conditions),
                                        field("SUCCESS", &skarda::IMission::success),
                                        field("FAILURECONDITIONS", &skarda::IMission::failure_conditions),
                                        field("FAILURE", &skarda::IMission::failure),
                                        field("OBSOLETECONDITIONS", &skarda::IMission::obsolete_conditions),
                                        field("OBSOLETE", &skarda::IMission::obsolete),
                                        field("RUNNING", &skarda::IMission::running),
                                    }),
      record_case<skarda::IItemReact>("C_ITEMREACT",
                                      {
                                          field("NPC", &skarda::IItemReact::npc),
                                          field("TRADE_ITEM", &skarda::IItemReact::trade_item),
                                          field("TRADE_AMOUNT", &skarda::IItemReact::trade_amount),
                                          field("REQUESTED_CAT", &skarda::IItemReact::requested_cat),
                                          field("REQUESTED_ITEM", &skarda::IItemReact::requested_item),
                                          field("REQUESTED_AMOUNT", &skarda::IItemReact::requested_amount),
                                          field("REACTION", &skarda::IItemReact::reaction),
                                      }),
      record_case<skarda::IFocus>("C_FOCUS",
                                  {
                                      field("NPC_LONGRANGE", &skarda::IFocus::npc_longrange),
                                      field("NPC_RANGE1", &skarda::IFocus::npc_range1),
                                      field("NPC_RANGE2", &skarda::IFocus::npc_range2),
                                      field("NPC_AZI", &skarda::IFocus::npc_azi),
                                      field("NPC_ELEVDO", &skarda::IFocus::npc_elevdo),
                                      field("NPC_ELEVUP", &skarda::IFocus::npc_elevup),
                                      field("NPC_PRIO", &skarda::IFocus::npc_prio),
                                      field("ITEM_RANGE1", &skarda::IFocus::item_range1),
                                      field("ITEM_RANGE2", &skarda::IFocus::item_range2),
                                      field("ITEM_AZI", &skarda::IFocus::item_azi),
                                      field("ITEM_ELEVDO", &skarda::IFocus::item_elevdo),
                                      field("ITEM_ELEVUP", &skarda::IFocus::item_elevup),
                                      field("ITEM_PRIO", &skarda::IFocus::item_prio),
                                      field("MOB_RANGE1", &skarda::IFocus::mob_range1),
                                      field("MOB_RANGE2", &skarda::IFocus::mob_range2),
                                      field("MOB_AZI", &skarda::IFocus::mob_azi),
                                      field("MOB_ELEVDO", &skarda::IFocus::mob_elevdo),
                                      field("MOB_ELEVUP", &skarda::IFocus::mob_elevup),
                                      field("MOB_PRIO", &skarda::IFocus::mob_prio),
                                  }),
      record_case<skarda::ISpell>(
          "C_SPELL",
          {
              field("TIME_PER_MANA", &skarda::ISpell::time_per_mana),
              field("DAMAGE_PER_LEVEL", &skarda::ISpell::damage_per_level),
              field("DAMAGETYPE", &skarda::ISpell::damage_type),
              field("SPELLTYPE", &skarda::ISpell::spell_type),
              field("CANTURNDURINGINVEST", &skarda::ISpell::can_turn_during_invest),
              field("CANCHANGETARGETDURINGINVEST", &skarda::ISpell::can_change_target_during_invest),
              field("ISMULTIEFFECT", &skarda::ISpell::is_multi_effect),
              field("TARGETCOLLECTALGO", &skarda::ISpell::target_collect_algo),
              field("TARGETCOLLECTTYPE", &skarda::ISpell::target_collect_type),
              field("TARGETCOLLECTRANGE", &skarda::ISpell::target_collect_range),
              field("TARGETCOLLECTAZI", &skarda::ISpell::target_collect_azi),
              field("TARGETCOLLECTELEV", &skarda::ISpell::target_collect_elev),
          }),
      record_case<skarda::IFightAi>("C_FIGHTAI",
                                    {
                                        field("MOVE", &skarda::IFightAi::move),
                                    }),
      record_case<skarda::IGuildValues>(
          "C_GILVALUES",
          {
              field("WATER_DEPTH_KNEE", &skarda::IGuildValues::water_depth_knee),
              field("WATER_DEPTH_CHEST", &skarda::IGuildValues::water_depth_chest),
              field("JUMPUP_HEIGHT", &skarda::IGuildValues::jumpup_height),
              field("SWIM_TIME", &skarda::IGuildValues::swim_time),
              field("DIVE_TIME", &skarda::IGuildValues::dive_time),
              field("STEP_HEIGHT", &skarda::IGuildValues::step_height),
              field("JUMPLOW_HEIGHT", &skarda::IGuildValues::jumplow_height),
              field("JUMPMID_HEIGHT", &skarda::IGuildValues::jumpmid_height),
              field("SLIDE_ANGLE", &skarda::IGuildValues::slide_angle),
              field("SLIDE_ANGLE2", &skarda::IGuildValues::slide_angle2),
              field("DISABLE_AUTOROLL", &skarda::IGuildValues::disable_autoroll),
              field("SURFACE_ALIGN", &skarda::IGuildValues::surface_align),
              field("CLIMB_HEADING_ANGLE", &skarda::IGuildValues::climb_heading_angle),
              field("CLIMB_HORIZ_ANGLE", &skarda::IGuildValues::climb_horiz_angle),
              field("CLIMB_GROUND_ANGLE", &skarda::IGuildValues::climb_ground_angle),
              field("FIGHT_RANGE_BASE", &skarda::IGuildValues::fight_range_base),
              field("FIGHT_RANGE_FIST", &skarda::IGuildValues::fight_range_fist),
              field("FIGHT_RANGE_1HS", &skarda::IGuildValues::fight_range_1hs),
              field("FIGHT_RANGE_1HA", &skarda::IGuildValues::fight_range_1ha),
              field("FIGHT_RANGE_2HS", &skarda::IGuildValues::fight_range_2hs),
              field("FIGHT_RANGE_2HA", &skarda::IGuildValues::fight_range_2ha),
              field("FALLDOWN_HEIGHT", &skarda::IGuildValues::falldown_height),
              field("FALLDOWN_DAMAGE", &skarda::IGuildValues::falldown_damage),
              field("BLOOD_DISABLED", &skarda::IGuildValues::blood_disabled),
              field("BLOOD_MAX_DISTANCE", &skarda::IGuildValues::blood_max_distance),
              field("BLOOD_AMOUNT", &skarda::IGuildValues::blood_amount),
              field("BLOOD_FLOW", &skarda::IGuildValues::blood_flow),
              field("BLOOD_EMITTER", &skarda::IGuildValues::blood_emitter),
              field("BLOOD_TEXTURE", &skarda::IGuildValues::blood_texture),
              field("TURN_SPEED", &skarda::IGuildValues::turn_speed),
              field("FIGHT_RANGE_G", &skarda::IGuildValues::fight_range_g),
          }),
      record_case<skarda::IEffectBase>(
          "CFX_BASE",
          {
              field("VISNAME_S", &skarda::IEffectBase::vis_name_s),
              field("VISSIZE_S", &skarda::IEffectBase::vis_size_s),
              field("VISALPHA", &skarda::IEffectBase::vis_alpha),
              field("VISALPHABLENDFUNC_S", &skarda::IEffectBase::vis_alpha_blend_func_s),
              field("VISTEXANIFPS", &skarda::IEffectBase::vis_tex_ani_fps),
              field("VISTEXANIISLOOPING", &skarda::IEffectBase::vis_tex_ani_is_looping),
              field("EMTRJMODE_S", &skarda::IEffectBase::em_trj_mode_s),
              field("EMTRJORIGINNODE", &skarda::IEffectBase::em_trj_origin_node),
              field("EMTRJTARGETNODE", &skarda::IEffectBase::em_trj_target_node),
              field("EMTRJTARGETRANGE", &skarda::IEffectBase::em_trj_target_range),
              field("EMTRJTARGETAZI", &skarda::IEffectBase::em_trj_target_azi),
              field("EMTRJTARGETELEV", &skarda::IEffectBase::em_trj_target_elev),
              field("EMTRJNUMKEYS", &skarda::IEffectBase::em_trj_num_keys),
              field("EMTRJNUMKEYSVAR", &skarda::IEffectBase::em_trj_num_keys_var),
              field("EMTRJANGLEELEVVAR", &skarda::IEffectBase::em_trj_angle_elev_var),
              field("EMTRJANGLEHEADVAR", &skarda::IEffectBase::em_trj_angle_head_var),
              field("EMTRJKEYDISTVAR", &skarda::IEffectBase::em_trj_key_dist_var),
              field("EMTRJLOOPMODE_S", &skarda::IEffectBase::em_trj_loop_mode_s),
              field("EMTRJEASEFUNC_S", &skarda::IEffectBase::em_trj_ease_func_s),
              field("EMTRJEASEVEL", &skarda::IEffectBase::em_trj_ease_vel),
              field("EMTRJDYNUPDATEDELAY", &skarda::IEffectBase::em_trj_dyn_update_delay),
              field("EMTRJDYNUPDATETARGETONLY", &skarda::IEffectBase::em_trj_dyn_update_target_only),
              field("EMFXCREATE_S", &skarda::IEffectBase::em_fx_create_s),
              field("EMFXINVESTORIGIN_S", &skarda::IEffectBase::em_fx_invest_origin_s),
              field("EMFXINVESTTARGET_S", &skarda::IEffectBase::em_fx_invest_target_s),
              field("EMFXTRIGGERDELAY", &skarda::IEffectBase::em_fx_trigger_delay),
              field("EMFXCREATEDOWNTRJ", &skarda::IEffectBase::em_fx_create_down_trj),
              field("EMACTIONCOLLDYN_S", &skarda::IEffectBase::em_action_coll_dyn_s),
              field("EMACTIONCOLLSTAT_S", &skarda::IEffectBase::em_action_coll_stat_s),
              field("EMFXCOLLSTAT_S", &skarda::IEffectBase::em_fx_coll_stat_s),
              field("EMFXCOLLDYN_S", &skarda::IEffectBase::em_fx_coll_dyn_s),
              field("EMFXCOLLSTATALIGN_S", &skarda::IEffectBase::em_fx_coll_stat_align_s),
              field("EMFXCOLLDYNALIGN_S", &skarda::IEffectBase::em_fx_coll_dyn_align_s),
              field("EMFXLIFESPAN", &skarda::IEffectBase::em_fx_lifespan),
              field("EMCHECKCOLLISION", &skarda::IEffectBase::em_check_collision),
              field("EMADJUSTSHPTOORIGIN", &skarda::IEffectBase::em_adjust_shp_to_origin),
              field("EMINVESTNEXTKEYDURATION", &skarda::IEffectBase::em_invest_next_key_duration),
              field("EMFLYGRAVITY", &skarda::IEffectBase::em_fly_gravity),
              field("EMSELFROTVEL_S", &skarda::IEffectBase::em_self_rot_vel_s),
              field("USERSTRING", &skarda::IEffectBase::user_string),
              field("LIGHTPRESETNAME", &skarda::IEffectBase::light_preset_name),
              field("SFXID", &skarda::IEffectBase::sfx_id),
              field("SFXISAMBIENT", &skarda::IEffectBase::sfx_is_ambient),
              field("SENDASSESSMAGIC", &skarda::IEffectBase::send_assess_magic),
              field("SECSPERDAMAGE", &skarda::IEffectBase::secs_per_damage),
              field("EMFXCOLLDYNPERC_S", &skarda::IEffectBase::em_fx_coll_dyn_perc_s),
          }),
      record_case<skarda::IParticleEffect>(
          "C_PARTICLEFX",
          {
              field("PPSVALUE", &skarda::IParticleEffect::pps_value),
              field("PPSSCALEKEYS_S", &skarda::IParticleEffect::pps_scale_keys_s),
              field("PPSISLOOPING", &skarda::IParticleEffect::pps_is_looping),
              field("PPSISSMOOTH", &skarda::IParticleEffect::pps_is_smooth),
              field("PPSFPS", &skarda::IParticleEffect::pps_fps),
              field("PPSCREATEEM_S", &skarda::IParticleEffect::pps_create_em_s),
              field("PPSCREATEEMDELAY", &skarda::IParticleEffect::pps_create_em_delay),
              field("SHPTYPE_S", &skarda::IParticleEffect::shp_type_s),
              field("SHPFOR_S", &skarda::IParticleEffect::shp_for_s),
              field("SHPOFFSETVEC_S", &skarda::IParticleEffect::shp_offset_vec_s),
              field("SHPDISTRIBTYPE_S", &skarda::IParticleEffect::shp_distrib_type_s),
              field("SHPDISTRIBWALKSPEED", &skarda::IParticleEffect::shp_distrib_walk_speed),
              field("SHPISVOLUME", &skarda::IParticleEffect::shp_is_volume),
              field("SHPDIM_S", &skarda::IParticleEffect::shp_dim_s),
              field("SHPMESH_S", &skarda::IParticleEffect::shp_mesh_s),
              field("SHPMESHRENDER_B", &skarda::IParticleEffect::shp_mesh_render_b),
              field("SHPSCALEKEYS_S", &skarda::IParticleEffect::shp_scale_keys_s),
              field("SHPSCALEISLOOPING", &skarda::IParticleEffect::shp_scale_is_looping),
              field("SHPSCALEISSMOOTH", &skarda::IParticleEffect::shp_scale_is_smooth),
              field("SHPSCALEFPS", &skarda::IParticleEffect::shp_scale_fps),
              field("DIRMODE_S", &skarda::IParticleEffect::dir_mode_s),
              field("DIRFOR_S", &skarda::IParticleEffect::dir_for_s),
              field("DIRMODETARGETFOR_S", &skarda::IParticleEffect::dir_mode_target_for_s),
              field("DIRMODETARGETPOS_S", &skarda::IParticleEffect::dir_mode_target_pos_s),
              field("DIRANGLEHEAD", &skarda::IParticleEffect::dir_angle_head),
              field("DIRANGLEHEADVAR", &skarda::IParticleEffect::dir_angle_head_var),
              field("DIRANGLEELEV", &skarda::IParticleEffect::dir_angle_elev),
              field("DIRANGLEELEVVAR", &skarda::IParticleEffect::dir_angle_elev_var),
              field("VELAVG", &skarda::IParticleEffect::vel_avg),
              field("VELVAR", &skarda::IParticleEffect::vel_var),
              field("LSPPARTAVG", &skarda::IParticleEffect::lsp_part_avg),
              field("LSPPARTVAR", &skarda::IParticleEffect::lsp_part_var),
              field("FLYGRAVITY_S", &skarda::IParticleEffect::fly_gravity_s),
              field("FLYCOLLDET_B", &skarda::IParticleEffect::fly_colldet_b),
              field("VISNAME_S", &skarda::IParticleEffect::vis_name_s),
              field("VISORIENTATION_S", &skarda::IParticleEffect::vis_orientation_s),
              field("VISTEXISQUADPOLY", &skarda::IParticleEffect::vis_tex_is_quadpoly),
              field("VISTEXANIFPS", &skarda::IParticleEffect::vis_tex_ani_fps),
              field("VISTEXANIISLOOPING", &skarda::IParticleEffect::vis_tex_ani_is_looping),
              field("VISTEXCOLORSTART_S", &skarda::IParticleEffect::vis_tex_color_start_s),
              field("VISTEXCOLOREND_S", &skarda::IParticleEffect::vis_tex_color_end_s),
              field("VISSIZESTART_S", &skarda::IParticleEffect::vis_size_start_s),
              field("VISSIZEENDSCALE", &skarda::IParticleEffect::vis_size_end_scale),
              field("VISALPHAFUNC_S", &skarda::IParticleEffect::vis_alpha_func_s),
              field("VISALPHASTART", &skarda::IParticleEffect::vis_alpha_start),
              field("VISALPHAEND", &skarda::IParticleEffect::vis_alpha_end),
              field("TRLFADESPEED", &skarda::IParticleEffect::trl_fade_speed),
              field("TRLTEXTURE_S", &skarda::IParticleEffect::trl_texture_s),
              field("TRLWIDTH", &skarda::IParticleEffect::trl_width),
              field("MRKFADESPEED", &skarda::IParticleEffect::mrk_fades_peed),
              field("MRKTEXTURE_S", &skarda::IParticleEffect::mrkt_exture_s),
              field("MRKSIZE", &skarda::IParticleEffect::mrk_size),
              field("FLOCKMODE", &skarda::IParticleEffect::flock_mode),
              field("FLOCKSTRENGTH", &skarda::IParticleEffect::flock_strength),
              field("USEEMITTERSFOR", &skarda::IParticleEffect::use_emitters_for),
              field("TIMESTARTEND_S", &skarda::IParticleEffect::time_start_end_s),
              field("M_BISAMBIENTPFX", &skarda::IParticleEffect::m_bis_ambient_pfx),
          }),
      record_case<skarda::IParticleEffectEmitKey>(
          "C_PARTICLEFXEMITKEY",
          {
              field("VISNAME_S", &skarda::IParticleEffectEmitKey::vis_name_s),
              field("VISSIZESCALE", &skarda::IParticleEffectEmitKey::vis_size_scale),
              field("SCALEDURATION", &skarda::IParticleEffectEmitKey::scale_duration),
              field("PFX_PPSVALUE", &skarda::IParticleEffectEmitKey::pfx_pps_value),
              field("PFX_PPSISSMOOTHCHG", &skarda::IParticleEffectEmitKey::pfx_pps_is_smooth_chg),
              field("PFX_PPSISLOOPINGCHG", &skarda::IParticleEffectEmitKey::pfx_pps_is_looping_chg),
              field("PFX_SCTIME", &skarda::IParticleEffectEmitKey::pfx_sc_time),
              field("PFX_FLYGRAVITY_S", &skarda::IParticleEffectEmitKey::pfx_fly_gravity_s),
              field("PFX_SHPDIM_S", &skarda::IParticleEffectEmitKey::pfx_shp_dim_s),
              field("PFX_SHPISVOLUMECHG", &skarda::IParticleEffectEmitKey::pfx_shp_is_volume_chg),
              field("PFX_SHPSCALEFPS", &skarda::IParticleEffectEmitKey::pfx_shp_scale_fps),
              field("PFX_SHPDISTRIBWALKSPEED", &skarda::IParticleEffectEmitKey::pfx_shp_distrib_walks_peed),
              field("PFX_SHPOFFSETVEC_S", &skarda::IParticleEffectEmitKey::pfx_shp_offset_vec_s),
              field("PFX_SHPDISTRIBTYPE_S", &skarda::IParticleEffectEmitKey::pfx_shp_distrib_type_s),
              field("PFX_DIRMODE_S", &skarda::IParticleEffectEmitKey::pfx_dir_mode_s),
              field("PFX_DIRFOR_S", &skarda::IParticleEffectEmitKey::pfx_dir_for_s),
              field("PFX_DIRMODETARGETFOR_S", &skarda::IParticleEffectEmitKey::pfx_dir_mode_target_for_s),
              field("PFX_DIRMODETARGETPOS_S", &skarda::IParticleEffectEmitKey::pfx_dir_mode_target_pos_s),
              field("PFX_VELAVG", &skarda::IParticleEffectEmitKey::pfx_vel_avg),
              field("PFX_LSPPARTAVG", &skarda::IParticleEffectEmitKey::pfx_lsp_part_avg),
              field("PFX_VISALPHASTART", &skarda::IParticleEffectEmitKey::pfx_vis_alpha_start),
              field("LIGHTPRESETNAME", &skarda::IParticleEffectEmitKey::light_preset_name),
              field("LIGHTRANGE", &skarda::IParticleEffectEmitKey::light_range),
              field("SFXID", &skarda::IParticleEffectEmitKey::sfx_id),
              field("SFXISAMBIENT", &skarda::IParticleEffectEmitKey::sfx_is_ambient),
              field("EMCREATEFXID", &skarda::IParticleEffectEmitKey::em_create_fx_id),
              field("EMFLYGRAVITY", &skarda::IParticleEffectEmitKey::em_fly_gravity),
              field("EMSELFROTVEL_S", &skarda::IParticleEffectEmitKey::em_self_rot_vel_s),
              field("EMTRJMODE_S", &skarda::IParticleEffectEmitKey::em_trj_mode_s),
              field("EMTRJEASEVEL", &skarda::IParticleEffectEmitKey::em_trj_ease_vel),
              field("EMCHECKCOLLISION", &skarda::IParticleEffectEmitKey::em_check_collision),
              field("EMFXLIFESPAN", &skarda::IParticleEffectEmitKey::em_fx_lifespan),
          }),
      record_case<skarda::ISoundEffect>(
          "C_SFX",
          {
              field("FILE", &skarda::ISoundEffect::file),
              field("PITCHOFF", &skarda::ISoundEffect::pitch_off),
              field("PITCHVAR", &skarda::ISoundEffect::pitch_var),
              field("VOL", &skarda::ISoundEffect::vol),
              field("LOOP", &skarda::ISoundEffect::loop),
              field("LOOPSTARTOFFSET", &skarda::ISoundEffect::loop_start_offset),
              field("LOOPENDOFFSET", &skarda::ISoundEffect::loop_end_offset),
              field("REVERBLEVEL", &skarda::ISoundEffect::reverb_level),
              field("PFXNAME", &skarda::ISoundEffect::pfx_name),
          }),
      record_case<skarda::ISoundSystem>(
          "C_SNDSYS_CFG",
          {
              field("VOLUME", &skarda::ISoundSystem::volume),
              field("BITRESOLUTION", &skarda::ISoundSystem::bit_resolution),
              field("SAMPLERATE", &skarda::ISoundSystem::sample_rate),
              field("USESTEREO", &skarda::ISoundSystem::use_stereo),
              field("NUMSFXCHANNELS", &skarda::ISoundSystem::num_sfx_channels),
              field("USED3DPROVIDERNAME", &skarda::ISoundSystem::used_3d_provider_name),
          }),
      record_case<skarda::IMusicSystem>(
          "C_MUSICSYS_CFG",
          {
              field("VOLUME", &skarda::IMusicSystem::volume),
              field("BITRESOLUTION", &skarda::IMusicSystem::bit_resolution),
              field("GLOBALREVERBENABLED", &skarda::IMusicSystem::global_reverb_enabled),
              field("SAMPLERATE", &skarda::IMusicSystem::sample_rate),
              field("NUMCHANNELS", &skarda::IMusicSystem::num_channels),
              field("REVERBBUFFERSIZE", &skarda::IMusicSystem::reverb_buffer_size),
          }),
      record_case<skarda::IMusicTheme>("C_MUSICTHEME",
                                       {
                                           field("FILE", &skarda::IMusicTheme::file),
                                           field("VOL", &skarda::IMusicTheme::vol),
                                           field("LOOP", &skarda::IMusicTheme::loop),
                                           field("REVERBMIX", &skarda::IMusicTheme::reverbmix),
                                           field("REVERBTIME", &skarda::IMusicTheme::reverbtime),
                                           field("TRANSTYPE", &skarda::IMusicTheme::transtype),
                                           field("TRANSSUBTYPE", &skarda::IMusicTheme::transsubtype),
                                       }),
      record_case<skarda::IMusicJingle>("C_MUSICJINGLE",
                                        {
                                            field("NAME", &skarda::IMusicJingle::name),
                                            field("LOOP", &skarda::IMusicJingle::loop),
                                            field("VOL", &skarda::IMusicJingle::vol),
                                            field("TRANSSUBTYPE", &skarda::IMusicJingle::transsubtype),
                                        }),
      record_case<skarda::ICamera>("CCAMSYS",
                                   {
                                       field("BESTRANGE", &skarda::ICamera::best_range),
                                       field("MINRANGE", &skarda::ICamera::min_range),
                                       field("MAXRANGE", &skarda::ICamera::max_range),
                                       field("BESTELEVATION", &skarda::ICamera::best_elevation),
                                       field("MINELEVATION", &skarda::ICamera::min_elevation),
                                       field("MAXELEVATION", &skarda::ICamera::max_elevation),
                                       field("BESTAZIMUTH", &skarda::ICamera::best_azimuth),
                                       field("MINAZIMUTH", &skarda::ICamera::min_azimuth),
                                       field("MAXAZIMUTH", &skarda::ICamera::max_azimuth),
                                       field("BESTROTZ", &skarda::ICamera::best_rot_z),
                                       field("MINROTZ", &skarda::ICamera::min_rot_z),
                                       field("MAXROTZ", &skarda::ICamera::max_rot_z),
                                       field("ROTOFFSETX", &skarda::ICamera::rot_offset_x),
                                       field("ROTOFFSETY", &skarda::ICamera::rot_offset_y),
                                       field("ROTOFFSETZ", &skarda::ICamera::rot_offset_z),
                                       field("TARGETOFFSETX", &skarda::ICamera::target_offset_x),
                                       field("TARGETOFFSETY", &skarda::ICamera::target_offset_y),
                                       field("TARGETOFFSETZ", &skarda::ICamera::target_offset_z),
                                       field("VELOTRANS", &skarda::ICamera::velo_trans),
                                       field("VELOROT", &skarda::ICamera::velo_rot),
                                       field("TRANSLATE", &skarda::ICamera::translate),
                                       field("ROTATE", &skarda::ICamera::rotate),
                                       field("COLLISION", &skarda::ICamera::collision),
                                   }),
      record_case<skarda::IMenu>("C_MENU",
                                 {
                                     field("BACKPIC", &skarda::IMenu::back_pic),
                                     field("BACKWORLD", &skarda::IMenu::back_world),
                                     field("POSX", &skarda::IMenu::pos_x),
                                     field("POSY", &skarda::IMenu::pos_y),
                                     field("DIMX", &skarda::IMenu::dim_x),
                                     field("DIMY", &skarda::IMenu::dim_y),
                                     field("ALPHA", &skarda::IMenu::alpha),
                                     field("MUSICTHEME", &skarda::IMenu::music_theme),
                                     field("EVENTTIMERMSEC", &skarda::IMenu::event_timer_msec),
                                     field("ITEMS", &skarda::IMenu::items),
                                     field("FLAGS", &skarda::IMenu::flags),
                                     field("DEFAULTOUTGAME", &skarda::IMenu::default_outgame),
                                     field("DEFAULTINGAME", &skarda::IMenu::default_ingame),
                                 }),
      record_case<skarda::IMenuItem>(
          "C_MENU_ITEM",
          {
              field("FONTNAME", &skarda::IMenuItem::fontname),
              field("TEXT", &skarda::IMenuItem::text),
              field("BACKPIC", &skarda::IMenuItem::backpic),
              field("ALPHAMODE", &skarda::IMenuItem::alphamode),
              field("ALPHA", &skarda::IMenuItem::alpha),
              field("TYPE", &skarda::IMenuItem::type),
              field("ONSELACTION", &skarda::IMenuItem::on_sel_action),
              field("ONSELACTION_S", &skarda::IMenuItem::on_sel_action_s),
              field("ONCHGSETOPTION", &skarda::IMenuItem::on_chg_set_option),
              field("ONCHGSETOPTIONSECTION", &skarda::IMenuItem::on_chg_set_option_section),
              field("ONEVENTACTION", &skarda::IMenuItem::on_event_action),
              field("POSX", &skarda::IMenuItem::pos_x),
              field("POSY", &skarda::IMenuItem::pos_y),
              field("DIMX", &skarda::IMenuItem::dim_x),
              field("DIMY", &skarda::IMenuItem::dim_y),
              field("SIZESTARTSCALE", &skarda::IMenuItem::size_start_scale),
              field("FLAGS", &skarda::IMenuItem::flags),
              field("OPENDELAYTIME", &skarda::IMenuItem::open_delay_time),
              field("OPENDURATION", &skarda::IMenuItem::open_duration),
              field("USERFLOAT", &skarda::IMenuItem::user_float),
              field("USERSTRING", &skarda::IMenuItem::user_string),
              field("FRAMESIZEX", &skarda::IMenuItem::frame_sizex),
              field("FRAMESIZEY", &skarda::IMenuItem::frame_sizey),
              field("FRAMEPOSX", &skarda::IMenuItem::frame_posx),
              field("FRAMEPOSY", &skarda::IMenuItem::frame_posy),
              field("HIDEIFOPTIONSECTIONSET", &skarda::IMenuItem::hide_if_option_section_set),
              field("HIDEIFOPTIONSET", &skarda::IMenuItem::hide_if_option_set),
              field("HIDEONVALUE", &skarda::IMenuItem::hide_on_value),
          }),
      record_case<skarda::ISvm>("C_SVM",
                                {
                                    field("SMALLTALK01", &skarda::ISvm::smalltalk01),
                                }),
  };
  return cases;
}

// Floats and strings have kinds of their own, and all other types count as INT. A member declared
// as a function is thus expected in an int field, just as registration accepts it there.
DaedalusMemberKind kind_of_script(DaedalusDataType t) {
  if (t == DaedalusDataType::FLOAT) return DaedalusMemberKind::FLOAT;
  if (t == DaedalusDataType::STRING) return DaedalusMemberKind::STRING;
  return DaedalusMemberKind::INT;
}

// Distinct in every member and element, and different between the two directions.
std::int32_t int_value(std::size_t member, std::size_t element, int pass) {
  // Member 3, element 2 in pass 1 gives 100000 + 3000 + 2 + 1 = 103003, and 203003 in pass 2. The
  // values stay distinct while a class has at most 100 members and a member at most 1000 elements;
  // the largest here are 57 members and 150 elements. The final 1 keeps the very first element
  // from being a round number. A failed comparison can be read backwards to the member and element
  // the value was meant for.
  return static_cast<std::int32_t>(pass * 100000 + member * 1000 + element + 1);
}
float float_value(std::size_t member, std::size_t element, int pass) {
  // The half makes the value differ from any int, so a number converted to an integer on the way
  // is noticed. Member 3, element 2 in pass 1 is 103003.5. Values of this size with a half are
  // exact in a float, so the test may compare them for equality.
  return static_cast<float>(int_value(member, element, pass)) + 0.5F;
}
// Embeds the number of `int_value`, so strings are as distinct as the ints: member 3, element 2 in
// pass 1 gives `value 103003 of a script member`, which is 31 characters.
std::string string_value(std::size_t member, std::size_t element, int pass) {
  // Long enough to leave the small-string buffer, so a string bound at a wrong offset shows.
  return "value " + std::to_string(int_value(member, element, pass)) + " of a script member";
}

// Makes GoogleTest print the class name for a parameter, as the case itself is mostly function
// objects with nothing readable to show.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.cls;
}

// Adds nothing to the base; it gives the parameterised test its suite name and its parameter type.
class RoundTrip : public ::testing::TestWithParam<RecordCase> {};

// Registers one class and then works on three records in turn. The first must start out empty, the
// second is written through the script symbols and read through the native fields, and the third
// is written natively and read through the symbols. Going both ways by two independent routes
// shows a wrong offset that a symbol reading back its own writes would hide.
TEST_P(RoundTrip, EveryMemberReachesItsNativeField) {
  const RecordCase& rc  = GetParam();
  // The kit's table is the script's side of the comparison: names, declared types and element
  // counts. The same table declares the class in the script below, so both always agree.
  const AddonClass& cls = skarda_kit::addon_class(rc.cls);
  // Together with the search by name further down, equal sizes mean that neither table has a
  // member the other lacks. It is fatal because the loops below rely on the tables matching.
  ASSERT_EQ(rc.fields.size(), cls.members.size()) << "native field table of " << rc.cls;

  ScriptBuilder s;
  s.int_var("BEFORE");  // the class should not sit at index 0 by luck
  // Called without options, so the class is declared whole, with its optional groups, and each
  // member is expected to be bound.
  skarda_kit::declare_addon_class(s, cls);
  DaedalusScript script = s.load();
  rc.register_(script);

  // Finds the native field for a script member by name and applies it to the record `r`. Searching
  // by name instead of by position keeps an entry that is out of order in one of the tables from
  // being compared with the wrong member.
  const auto view = [&](DaedalusInstance& r, const std::string& member) {
    const auto it = std::ranges::find(rc.fields, member, &NativeField::member);
    EXPECT_NE(it, rc.fields.end()) << member;
    return it->view(r);
  };

  // A fresh record is value-initialised.
  const auto fresh = rc.make();
  // `Bound` has a constructor of its own, so creating it does not zero the record first. The zeros
  // and empty strings checked here must come from the record's own initialisers, and a field that
  // lacks one could hold anything.
  for (const NativeField& f : rc.fields) {
    const FieldView v = f.view(*fresh);
    for (std::size_t e = 0; e < v.count; ++e) {
      // The kind comes from the native field itself, so this part does not depend on the
      // registration.
      switch (v.kind) {
        case DaedalusMemberKind::INT:
          // Enumeration fields are compared as ints too, so they have to start at the value 0,
          // whatever enumerator that may be.
          EXPECT_EQ(v.int_at(e), 0) << f.member;
          break;
        case DaedalusMemberKind::FLOAT:
          EXPECT_EQ(v.float_at(e), 0.0F) << f.member;
          break;
        case DaedalusMemberKind::STRING:
          EXPECT_TRUE(v.string_at(e).empty()) << f.member;
          break;
      }
    }
  }

  // Script to native.
  const auto to_native = rc.make();
  // Writes the whole record before anything is read back. If two members shared an offset or an
  // array ran into the next field, the later write would destroy the earlier value, and the
  // separate reading loop below would see it.
  for (std::size_t m = 0; m < cls.members.size(); ++m) {
    // Gives the name, the type and the element count as the script declares them. The position `m`
    // goes into the test values, so the reading loops must run over the same table in the same
    // order.
    const auto& member          = cls.members[m];
    // Symbols are found by their full name, class and member joined by a dot, as in `C_NPC.ID`.
    skarda::DaedalusSymbol* sym = script.find_symbol_by_name(rc.cls + "." + member.name);
    ASSERT_NE(sym, nullptr);
    // An unbound symbol has no native field to write to, so going on would make no sense. The
    // message names the member, which the class name of the test alone would not tell.
    ASSERT_NE(sym->registered_type(), nullptr) << sym->name() << " is not bound";
    for (std::uint16_t e = 0; e < member.count; ++e) {
      // Chooses the setter by the type the script declares, since the symbol and not the native
      // field is being used here. That the two agree is checked in the loop after this one.
      switch (kind_of_script(member.type)) {
        case DaedalusMemberKind::INT:
          // The arguments are value, element and record. The symbol finds the field through the
          // offset that registration gave it, and this offset is what the test is about. Pass 1
          // marks the values as written from the script's side.
          sym->set_int(int_value(m, e, 1), e, to_native.get());
          break;
        case DaedalusMemberKind::FLOAT:
          sym->set_float(float_value(m, e, 1), e, to_native.get());
          break;
        case DaedalusMemberKind::STRING:
          // The target is a string object that the record has already constructed. With a wrong
          // offset the assignment would work on memory that is no string, which is why the text is
          // made long enough to need storage of its own.
          sym->set_string(string_value(m, e, 1), e, to_native.get());
          break;
      }
    }
  }
  // Reads the same record through the C++ members, without using the symbols. A value found in the
  // wrong field tells by its number which member wrote it: 105001 seen in another field means that
  // member 5 was bound there.
  for (std::size_t m = 0; m < cls.members.size(); ++m) {
    const auto& member = cls.members[m];
    const FieldView v  = view(*to_native, member.name);
    // Must hold before the value is read: a string looked at as an int, or an int as a string,
    // would be read through the wrong type. It also catches a float field behind an int member,
    // where the sizes are equal.
    ASSERT_EQ(v.kind, kind_of_script(member.type)) << member.name;
    // The script's count must equal the native one here, although registration would accept fewer
    // elements. A shorter script array would leave the last native elements unwritten and the loop
    // below would compare them in vain.
    ASSERT_EQ(v.count, member.count) << member.name;
    for (std::size_t e = 0; e < v.count; ++e) {
      // From here on the native kind is used; the assertion above has shown it to equal the
      // script's.
      switch (v.kind) {
        case DaedalusMemberKind::INT:
          // The element is printed straight after the name, so element 3 of ATTRIBUTE is reported
          // as `ATTRIBUTE3`.
          EXPECT_EQ(v.int_at(e), int_value(m, e, 1)) << member.name << e;
          break;
        case DaedalusMemberKind::FLOAT:
          // Exact equality is intended: the value is stored and loaded without arithmetic, and it
          // has an exact float form.
          EXPECT_EQ(v.float_at(e), float_value(m, e, 1)) << member.name << e;
          break;
        case DaedalusMemberKind::STRING:
          EXPECT_EQ(v.string_at(e), string_value(m, e, 1)) << member.name << e;
          break;
      }
    }
  }

  // Native to script.
  const auto to_script = rc.make();
  // The other direction, on a new record, so nothing written in the first pass is left over. The
  // values of pass 2 start at 200001, above those of pass 1, so a stale value cannot be mistaken
  // for a right one.
  for (std::size_t m = 0; m < cls.members.size(); ++m) {
    // Kinds and counts were matched against the script in the previous stage, which ends the test
    // on a difference. Here the native view alone can therefore decide what is written and how
    // many elements there are.
    const FieldView v = view(*to_script, cls.members[m].name);
    for (std::size_t e = 0; e < v.count; ++e) {
      switch (v.kind) {
        case DaedalusMemberKind::INT:
          // Writes past the symbols straight into the record, so reading it through the symbols
          // afterwards tests the getters on data they did not store.
          v.set_int(e, int_value(m, e, 2));
          break;
        case DaedalusMemberKind::FLOAT:
          v.float_at(e) = float_value(m, e, 2);
          break;
        case DaedalusMemberKind::STRING:
          v.string_at(e) = string_value(m, e, 2);
          break;
      }
    }
  }
  // Offsets by full symbol name, as they stand after the first registration. They are kept to be
  // compared once the class has been registered again at the end of the test.
  std::map<std::string, std::uint32_t> offsets;
  for (std::size_t m = 0; m < cls.members.size(); ++m) {
    const auto& member                = cls.members[m];
    const skarda::DaedalusSymbol* sym = script.find_symbol_by_name(rc.cls + "." + member.name);
    // Taken for each member, arrays included, for which there is one offset for the symbol and not
    // one per element.
    offsets[sym->name()]              = sym->offset_as_member();
    // Reads element by element, so that the step between elements is tested as well as the start
    // of the field. With a wrong step element 0 would still match and element 1 would not.
    for (std::uint16_t e = 0; e < member.count; ++e) {
      switch (kind_of_script(member.type)) {
        case DaedalusMemberKind::INT:
          // The symbol must return what was stored natively. For enumeration fields this also
          // shows that the value is passed on as a number, even if it has no enumerator.
          EXPECT_EQ(sym->get_int(e, to_script.get()), int_value(m, e, 2));
          break;
        case DaedalusMemberKind::FLOAT:
          EXPECT_EQ(sym->get_float(e, to_script.get()), float_value(m, e, 2));
          break;
        case DaedalusMemberKind::STRING:
          // Compares the full text, so the string must come back whole and from the right element.
          EXPECT_EQ(sym->get_string(e, to_script.get()), string_value(m, e, 2));
          break;
      }
    }
  }

  // A second registration on the same script keeps every offset.
  rc.register_(script);
  // Registration replaces the offsets of the script file by those of the native record. Doing it
  // again must arrive at the same numbers instead of building on the ones already there; a shifted
  // offset would send later reads and writes to another field.
  for (const auto& [name, offset] : offsets)
    EXPECT_EQ(script.find_symbol_by_name(name)->offset_as_member(), offset);
}

// Makes one test for each of the 21 classes, named after its script class, such as
// `InstanceClasses/RoundTrip.EveryMemberReachesItsNativeField/C_NPC`. The class names are unique
// and hold only letters, digits and underscores, as GoogleTest requires of such a suffix. A class
// added to `record_cases` is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(InstanceClasses, RoundTrip, ::testing::ValuesIn(record_cases()),
                         [](const auto& info) { return info.param.cls; });
}  // namespace
