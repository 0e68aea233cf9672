/*
 * Checks how a `VirtualObject` and the objects nested in it are read from an archive. Builders
 * turn a `VobRecord` and hand-made nodes for visual, AI and event manager into a document, which
 * is written in one of the encodings and read back through `read_object`. The two forms of a
 * record, packed and keyed, are each run over both editions and both save flags, and the other
 * tests take single rules such as defaults, flag bits and class checks. Some links are weak and
 * hold just as long as the archive that read their target stays open.
 */
#include "world_support.h"

#include <skarda/cutscene_library.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/ai.h>
#include <skarda/world/event_manager.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/npc_writer.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

namespace {
using namespace skarda;
using namespace skarda_kit;
using world_test::open;

GameVersion edition(bool second) {
  return second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1;
}

/// Reads the first object of a document of one object.
std::shared_ptr<VirtualObject> read_vob(ArchiveEncoding encoding, const ArchiveObjectNode& node, bool second,
                                        bool save_game = false) {
  // The archive is released when this function returns, and with it the cache that holds nested
  // objects. A weak link in the result, such as `AiMove::vob`, may then be expired, so tests that
  // lock one open the archive themselves.
  auto o = open(encoding, {node}, save_game);
  return std::dynamic_pointer_cast<VirtualObject>(o->read_object(edition(second)));
}

// The decal's own name differs from the object's `visual_name` so that a test can tell which of
// the two wins. The last two entries exist for the second edition alone.
ArchiveObjectNode decal(std::uint32_t index, bool second, const std::string& own_name = "own.tga") {
  auto d = archive_object("zCDecal", index, "visual");
  d.add(ArchiveEntry::string("name", own_name));
  d.add(ArchiveEntry::vec2("decalDim", 3, 4));
  d.add(ArchiveEntry::vec2("decalOffset", 5, 6));
  d.add(ArchiveEntry::boolean("decal2Sided", true));
  d.add(ArchiveEntry::enumeration("decalAlphaFunc", 3));
  d.add(ArchiveEntry::floating("decalTexAniFPS", 12.5f));
  if (second) {
    d.add(ArchiveEntry::byte("decalAlphaWeight", 200));
    d.add(ArchiveEntry::boolean("ignoreDayLight", true));
  }
  return d;
}

ArchiveObjectNode npc(std::uint32_t index, std::string object_name, bool second) {
  return npc_object(NpcFixture{}, second, false, index, std::move(object_name));
}

// Nests the character between `fallStartY` and `walkMode`, so a character read too short or too
// long would shift the numbers behind it. Those are all different, 3 to 7, which makes a shift
// show. `archive_null` stands for an AI without a character.
ArchiveObjectNode ai_human(std::uint32_t index, ArchiveObjectNode character) {
  auto ai = archive_object("oCAIHuman:oCAniCtrl_Human:zCAIPlayer", index, "ai");
  ai.add(ArchiveEntry::integer("waterLevel", 2));
  for (const char* key : {"floorY", "waterY", "ceilY", "feetY", "headY", "fallDistY", "fallStartY"})
    ai.add(ArchiveEntry::floating(key, 1.5f));
  ai.add(std::move(character));
  ai.add(ArchiveEntry::integer("walkMode", 3));
  ai.add(ArchiveEntry::integer("weaponMode", 4));
  ai.add(ArchiveEntry::integer("wmodeLast", 5));
  ai.add(ArchiveEntry::integer("wmodeSelect", 6));
  ai.add(ArchiveEntry::boolean("changeWeapon", true));
  ai.add(ArchiveEntry::integer("actionMode", 7));
  return ai;
}

ArchiveObjectNode event_manager(std::uint32_t index, ArchiveObjectNode cutscene) {
  auto em = archive_object("zCEventManager", index, "eventManager");
  em.add(ArchiveEntry::boolean("cleared", true));
  em.add(ArchiveEntry::boolean("active", true));
  em.add(std::move(cutscene));
  return em;
}

TEST(VobRecord, NewRecordDefaults) {
  // These defaults matter beyond this test: what an edition does not store keeps them, so later
  // tests expect 2.0 for `far_clip_scale` and `DECAL` for the visual type where the file says
  // nothing.
  const VirtualObject vob;
  EXPECT_EQ(vob.type, VirtualObjectType::UNKNOWN);
  EXPECT_EQ(vob.rotation, Mat3(Mat3::identity()));
  EXPECT_TRUE(vob.cd_static);
  EXPECT_TRUE(vob.cd_dynamic);
  EXPECT_TRUE(vob.physics_enabled);
  EXPECT_FALSE(vob.show_visual);
  EXPECT_FLOAT_EQ(vob.far_clip_scale, 2.0f);
  EXPECT_EQ(vob.associated_visual_type, VisualType::DECAL);
  EXPECT_EQ(vob.visual, nullptr);
  EXPECT_FALSE(vob.rigid_body.has_value());

  EXPECT_EQ(AnimationType::wind2, AnimationType::WIND_ALT);
  EXPECT_EQ(VisualType::proto_mesh, VisualType::MULTI_RESOLUTION_MESH);
  EXPECT_EQ(VisualType::particle_system, VisualType::PARTICLE_EFFECT);
  EXPECT_EQ(static_cast<int>(ShadowType::blob), 1);
  EXPECT_EQ(static_cast<int>(SpriteAlignment::full), 2);
}

// Per edition, save flag and encoding: the raw entry is read at its edition's exact size, so the
// names behind it line up in every encoding (the binary one has no entry boundaries to save it).
TEST(VobRecord, PackedFormPerEditionAndSaveFlag) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? " second" : " first") +
                     (save ? " save" : " world"));
        VobRecord r;
        r.second_edition = second;
        r.save_game      = save;
        r.bbox           = {1, 2, 3, 4, 5, 6};
        r.position       = {7, 8, 9};
        // A quarter turn, chosen because it is not symmetric: a reader that mixed up rows and
        // columns would give `{0, 1, 0}` for the first column instead of `{0, -1, 0}`.
        r.rotation       = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        r.show_visual    = true;
        r.sprite_mode    = 2;
        // `cd_dynamic` stays unset while `cd_static` is set, so a mix-up of the two bits shows
        // below.
        r.cd_static      = true;
        r.vob_static     = true;
        r.physics        = true;
        r.anim_mode      = 1;
        r.bias           = 5;
        r.ambient        = true;
        r.anim_strength  = 0.5f;
        r.far_clip_scale = 3;
        r.preset_name    = "preset";
        r.vob_name       = "name";
        r.visual_name    = "tree.3ds";
        r.velocity       = {1, 2, 3};
        // Box, position and rotation take 18 floats of four bytes, 72 bytes in all. The first
        // edition adds 2 bytes of flags for 74; the second has one more flag byte and two floats,
        // animation strength and far clip scale, for 83. The save flag does not change the size.
        EXPECT_EQ(packed_vob_bytes(r).size(), second ? 83u : 74u);

        LogCapture log;
        const auto vob = read_vob(encoding, vob_object(r, 1), second, save);
        ASSERT_NE(vob, nullptr);
        // No warning means that the object was read to its end; a leftover entry would be reported
        // as `Object not fully loaded`.
        EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());
        EXPECT_EQ(vob->bbox.min, (Vec3{1, 2, 3}));
        EXPECT_EQ(vob->bbox.max, (Vec3{4, 5, 6}));
        EXPECT_EQ(vob->position, (Vec3{7, 8, 9}));
        EXPECT_EQ(vob->rotation[0], (Vec3{0, -1, 0}));  // stored row by row
        EXPECT_TRUE(vob->show_visual);
        EXPECT_EQ(vob->sprite_camera_facing_mode, SpriteAlignment::FULL);
        EXPECT_TRUE(vob->cd_static);
        EXPECT_FALSE(vob->cd_dynamic);
        EXPECT_TRUE(vob->vob_static);
        EXPECT_TRUE(vob->physics_enabled);
        EXPECT_EQ(vob->preset_name, "preset");
        EXPECT_EQ(vob->vob_name, "name");
        EXPECT_EQ(vob->visual_name, "tree.3ds");
        if (second) {
          EXPECT_EQ(vob->anim_mode, AnimationType::WIND);
          EXPECT_EQ(vob->bias, 5);
          EXPECT_TRUE(vob->ambient);
          EXPECT_FLOAT_EQ(vob->anim_strength, 0.5f);
          EXPECT_FLOAT_EQ(vob->far_clip_scale, 3);
        } else {
          // The first edition's 74 bytes have no room for these fields, so the values set in `r`
          // are lost and the defaults come back.
          EXPECT_EQ(vob->anim_mode, AnimationType::NONE);
          EXPECT_EQ(vob->bias, 0);
          EXPECT_FALSE(vob->ambient);
          EXPECT_FLOAT_EQ(vob->far_clip_scale, 2);
        }
        // The rigid body exists in saved games alone. Its velocity is set above; the other values
        // checked come from the record's own initial state.
        EXPECT_EQ(vob->rigid_body.has_value(), save);
        if (save) {
          EXPECT_EQ(vob->rigid_body->vel, (Vec3{1, 2, 3}));
          EXPECT_EQ(vob->rigid_body->mode, 1);
          EXPECT_TRUE(vob->rigid_body->gravity_enabled);
          EXPECT_FLOAT_EQ(vob->rigid_body->gravity_scale, 1.5f);
          EXPECT_EQ(vob->rigid_body->slide_direction, (Vec3{0, -1, 0}));
        }
      }
    }
  }
}

TEST(VobRecord, PackedFlagBits) {
  // Shadows take both bits of flag byte A.
  VobRecord shadows;
  shadows.shadows = 3;
  EXPECT_EQ(
      static_cast<int>(read_vob(ArchiveEncoding::BINARY, vob_object(shadows, 1), true)->dynamic_shadows), 3);

  // The second edition's word carries animation, bias and ambient; only bits 0-2 announce names.
  VobRecord word;
  // Sets the word by hand. With bit 4 added below it is 0x4A90: bit 7 gives animation mode 1, and
  // shifting right by 9 leaves 37, whose low five bits are bias 5 and whose next bit is the
  // ambient flag.
  word.flags_b   = (1u << 7) | (5u << 9) | (1u << 14);
  word.ai        = ai_human(2, archive_null("aiNpc"));
  // Bit 4 announces the AI object. Bits 0 to 2 are clear, so no name may be read ahead of the AI,
  // and `vob_name` stays empty.
  word.flags_b   = *word.flags_b | (1u << 4);
  const auto vob = read_vob(ArchiveEncoding::BINARY, vob_object(word, 1), true);
  EXPECT_EQ(vob->anim_mode, AnimationType::WIND);
  EXPECT_EQ(vob->bias, 5);
  EXPECT_TRUE(vob->ambient);
  EXPECT_TRUE(vob->vob_name.empty());
  EXPECT_FALSE(vob->physics_enabled);
  ASSERT_NE(std::dynamic_pointer_cast<AiHuman>(vob->ai), nullptr);
}

TEST(VobRecord, PackedRecordWithoutVisualSharesTheDefaultVisual) {
  VobRecord r;
  r.visual_name = "named.3ds";
  auto o        = open(ArchiveEncoding::ASCII, {vob_object(r, 1), vob_object(r, 2)});
  const auto a  = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
  const auto b  = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
  ASSERT_NE(a->visual, nullptr);
  // Both objects point to one shared visual. The name `named.3ds` must not be written into it, or
  // it would show up in every object that uses the default.
  EXPECT_EQ(a->visual, b->visual);
  EXPECT_EQ(a->visual, DEFAULT_VISUAL);
  EXPECT_EQ(a->visual->type, VisualType::UNKNOWN);
  EXPECT_TRUE(a->visual->name.empty());
}

TEST(VobRecord, PackedEventManagerOnlyInSavedGames) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "world");
    VobRecord r;
    r.save_game     = save;
    // The record carries an event manager in both runs; the save flag given to the document
    // decides whether the reader takes it or leaves it behind with a warning.
    r.event_manager = event_manager(2, archive_null("emCutscene"));
    LogCapture log;
    const auto vob = read_vob(ArchiveEncoding::BINSAFE, vob_object(r, 1), true, save);
    ASSERT_NE(vob, nullptr);
    if (save) {
      ASSERT_NE(vob->event_manager, nullptr);
      EXPECT_TRUE(vob->event_manager->cleared);
      EXPECT_TRUE(vob->event_manager->active);
    } else {
      EXPECT_EQ(vob->event_manager, nullptr);
      EXPECT_TRUE(log.contains(LogLevel::WARNING, "ReadArchive", "Object not fully loaded: zCVob"));
    }
  }
}

TEST(VobRecord, KeyedFormPerEditionAndSaveFlag) {
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? " second" : " first") +
                     (save ? " save" : " world"));
        // The keyed form stores one entry per field instead of one raw block. The expectations
        // below switch between the file's value and the default, on `second` for the edition's own
        // fields and on `save` for the sleep state and rigid body.
        VobRecord r;
        r.packed         = false;
        r.second_edition = second;
        r.save_game      = save;
        r.bbox           = {1, 2, 3, 4, 5, 6};
        r.position       = {7, 8, 9};
        r.preset_name    = "preset";
        r.vob_name       = "name";
        r.visual_name    = "wall.tga";
        r.show_visual    = true;
        r.sprite_mode    = 1;
        r.anim_mode      = 2;
        r.anim_strength  = 0.25f;
        r.far_clip_scale = 4;
        r.cd_dynamic     = true;
        r.shadows        = 1;
        r.bias           = 9;
        r.ambient        = true;
        r.visual         = decal(2, second);
        r.ai             = ai_human(3, archive_null("aiNpc"));
        r.sleep_mode     = 4;
        r.next_on_timer  = 8;

        LogCapture log;
        const auto vob = read_vob(encoding, vob_object(r, 1), second, save);
        ASSERT_NE(vob, nullptr);
        EXPECT_TRUE(log.texts(LogLevel::WARNING, "ReadArchive").empty());
        EXPECT_EQ(vob->preset_name, "preset");
        EXPECT_EQ(vob->bbox.max, (Vec3{4, 5, 6}));
        EXPECT_EQ(vob->position, (Vec3{7, 8, 9}));
        EXPECT_EQ(vob->vob_name, "name");
        EXPECT_TRUE(vob->show_visual);
        EXPECT_EQ(vob->sprite_camera_facing_mode, SpriteAlignment::YAW);
        EXPECT_FALSE(vob->cd_static);
        EXPECT_TRUE(vob->cd_dynamic);
        EXPECT_EQ(vob->dynamic_shadows, ShadowType::BLOB);
        EXPECT_EQ(vob->anim_mode, second ? AnimationType::WIND_ALT : AnimationType::NONE);
        EXPECT_FLOAT_EQ(vob->far_clip_scale, second ? 4.0f : 2.0f);
        EXPECT_EQ(vob->bias, second ? 9 : 0);
        EXPECT_EQ(vob->ambient, second);
        EXPECT_TRUE(vob->physics_enabled);
        EXPECT_EQ(vob->associated_visual_type, VisualType::DECAL);
        ASSERT_TRUE(vob->visual_decal.has_value());
        // The object's `visual_name` replaces the decal's own `own.tga`, in `visual_decal` and in
        // `visual` alike.
        EXPECT_EQ(vob->visual_decal->name, "wall.tga");
        EXPECT_EQ(vob->visual_decal->dimension, (Vec2{3, 4}));
        EXPECT_EQ(vob->visual_decal->alpha_func, AlphaFunction::ADD);
        EXPECT_EQ(vob->visual_decal->alpha_weight, second ? 200 : 0);
        EXPECT_EQ(vob->visual->name, "wall.tga");
        EXPECT_EQ(vob->visual->type, VisualType::DECAL);
        ASSERT_NE(std::dynamic_pointer_cast<AiHuman>(vob->ai), nullptr);
        EXPECT_EQ(vob->event_manager, nullptr);
        EXPECT_EQ(vob->sleep_mode, save ? 4 : 0);
        EXPECT_FLOAT_EQ(vob->next_on_timer, save ? 8.0f : 0.0f);
        EXPECT_EQ(vob->rigid_body.has_value(), save);
      }
    }
  }
}

TEST(VobRecord, VisualKinds) {
  EXPECT_EQ(visual_type_map.size(), 7u);
  const std::pair<const char*, VisualType> kinds[] = {
      {"zCMesh", VisualType::MESH},
      {"zCProgMeshProto", VisualType::MULTI_RESOLUTION_MESH},
      {"zCParticleFX", VisualType::PARTICLE_EFFECT},
      {"zCAICamera", VisualType::AI_CAMERA},
      {"zCModel", VisualType::MODEL},
      {"zCMorphMesh", VisualType::MORPH_MESH},
  };
  for (const auto& [name, kind] : kinds) {
    SCOPED_TRACE(name);
    VobRecord r;
    r.visual_name  = "thing";
    // The object has no entries: for these kinds the class name alone decides the type, and the
    // visual's name comes from `visual_name`.
    r.visual       = archive_object(name, 2, "visual");
    const auto vob = read_vob(ArchiveEncoding::ASCII, vob_object(r, 1), true);
    EXPECT_EQ(vob->associated_visual_type, kind);
    ASSERT_NE(vob->visual, nullptr);
    EXPECT_EQ(vob->visual->type, kind);
    EXPECT_EQ(vob->visual->name, "thing");
    EXPECT_FALSE(vob->visual_decal.has_value());
  }
}

TEST(VobRecord, MissingOrForeignVisualGivesTheDefault) {
  // Three ways to have no visual: an empty object, an object of a known class that is no visual,
  // and a class the reader does not know. None of them throws.
  const ArchiveObjectNode visuals[] = {archive_null("visual"), way_point(2, "wp", "visual"),
                                       archive_object("zCNoSuchVisual", 2, "visual")};
  for (const auto& visual : visuals) {
    SCOPED_TRACE(visual.class_name);
    VobRecord r;
    r.packed       = false;
    r.visual       = visual;
    const auto vob = read_vob(ArchiveEncoding::ASCII, vob_object(r, 1), true);
    EXPECT_EQ(vob->visual, DEFAULT_VISUAL);
    // This is the untouched default of a new object and differs from the type of the default
    // visual, which is `UNKNOWN`.
    EXPECT_EQ(vob->associated_visual_type, VisualType::DECAL);
  }
}

TEST(VobRecord, AiObjectsOfTheirClassOnly) {
  auto move = archive_object("oCAIVobMove", 2, "ai");
  move.add(vob_object(VobRecord{}, 3, "zCVob", "vob"));
  move.add(archive_null("owner"));
  auto move_to_foreign = archive_object("oCAIVobMove", 2, "ai");
  move_to_foreign.add(way_point(3, "wp", "vob"));
  move_to_foreign.add(archive_null("owner"));

  {
    VobRecord r;
    r.ai           = move;
    // The archive is kept open here, since `AiMove::vob` is weak and the object it points to is
    // held by the archive's cache.
    auto o         = open(ArchiveEncoding::ASCII, {vob_object(r, 1)});
    const auto vob = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
    const auto ai  = std::dynamic_pointer_cast<AiMove>(vob->ai);
    ASSERT_NE(ai, nullptr);
    EXPECT_NE(ai->vob.lock(), nullptr);  // the archive's cache still holds it
  }
  {
    VobRecord r;
    r.ai           = move_to_foreign;
    auto o         = open(ArchiveEncoding::ASCII, {vob_object(r, 1)});
    const auto vob = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
    const auto ai  = std::dynamic_pointer_cast<AiMove>(vob->ai);
    ASSERT_NE(ai, nullptr);
    // A way point is no virtual object, so the link stays empty without an error. `owner` is
    // stricter: a wrong class there throws, as ClassCheckedSubObjectsRefuseOtherClasses shows.
    EXPECT_EQ(ai->vob.lock(), nullptr);
  }
  {
    VobRecord r;
    r.ai           = vob_object(VobRecord{}, 2, "zCVob", "ai");
    const auto vob = read_vob(ArchiveEncoding::ASCII, vob_object(r, 1), true);
    EXPECT_EQ(vob->ai, nullptr);
  }
}

TEST(VobRecord, AiHumanFieldsAndCharacter) {
  VobRecord r;
  r.ai = ai_human(2, npc(3, "aiNpc", true));
  // Declared outside the block so that it outlives the archive, the object and its AI, and can
  // show whether anything else keeps the character alive.
  std::weak_ptr<VNpc> character;
  {
    auto o         = open(ArchiveEncoding::BINSAFE, {vob_object(r, 1)});
    const auto vob = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
    const auto ai  = std::dynamic_pointer_cast<AiHuman>(vob->ai);
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->water_level, 2);
    EXPECT_FLOAT_EQ(ai->fall_start_y, 1.5f);
    EXPECT_EQ(ai->walk_mode, 3);
    EXPECT_EQ(ai->wmode_ast, 5);
    EXPECT_EQ(ai->wmode_select, 6);
    EXPECT_TRUE(ai->change_weapon);
    EXPECT_EQ(ai->action_mode, 7);
    character = ai->npc;
    EXPECT_NE(character.lock(), nullptr);
  }
  EXPECT_TRUE(character.expired());  // nothing but the released archive held it
}

TEST(VobRecord, ClassCheckedSubObjectsRefuseOtherClasses) {
  // Wraps the read in a callable with its own copy of the record, since `expect_parser_error` runs
  // it later inside its try block. The save flag comes from the record because the event manager
  // is read in saved games alone.
  const auto read = [](VobRecord r) {
    return [r] { read_vob(ArchiveEncoding::ASCII, vob_object(r, 1), true, r.save_game); };
  };
  VobRecord wrong_character;
  wrong_character.ai = ai_human(2, vob_object(VobRecord{}, 3, "zCVob", "aiNpc"));
  world_test::expect_parser_error(read(wrong_character), "ReadArchive", "Read unexcected object!");

  VobRecord wrong_cutscene;
  wrong_cutscene.save_game     = true;
  wrong_cutscene.event_manager = event_manager(2, [] {
    auto b        = line_object(3, "BLOCK", true);
    b.object_name = "emCutscene";
    return b;
  }());
  world_test::expect_parser_error(read(wrong_cutscene), "ReadArchive", "Read unexcected object!");

  VobRecord wrong_manager;
  wrong_manager.save_game     = true;
  wrong_manager.event_manager = decal(2, true);
  world_test::expect_parser_error(read(wrong_manager), "ReadArchive", "Read unexcected object!");

  auto wrong_move = archive_object("oCAIVobMove", 2, "ai");
  // An empty `vob` is accepted, so the read gets past it and fails at `owner`.
  wrong_move.add(archive_null("vob"));
  wrong_move.add(vob_object(VobRecord{}, 3, "zCVob", "owner"));
  VobRecord wrong_owner;
  wrong_owner.ai = wrong_move;
  world_test::expect_parser_error(read(wrong_owner), "ReadArchive", "Read unexcected object!");
}

TEST(VobRecord, EventManagerCutsceneIsWeak) {
  VobRecord r;
  r.save_game     = true;
  r.event_manager = event_manager(2, context_object(3, "emCutscene", true));
  // Declared outside the block: the object and its event manager survive the archive, while the
  // cutscene must not.
  std::shared_ptr<VirtualObject> vob;
  {
    auto o = open(ArchiveEncoding::ASCII, {vob_object(r, 1)}, true);
    vob    = std::static_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
    ASSERT_NE(vob->event_manager, nullptr);
    EXPECT_NE(vob->event_manager->cutscene.lock(), nullptr);
  }
  EXPECT_TRUE(vob->event_manager->cutscene.expired());
}

TEST(VobRecord, DecalParseStartsFromANewDecal) {
  auto o = open(ArchiveEncoding::ASCII, {decal(1, false)});
  // `VisualDecal::parse` reads the fields alone, so the test opens the object before the call and
  // closes it after. The true result of `read_object_end` shows that exactly the first edition's
  // entries were taken.
  ArchiveObject head;
  ASSERT_TRUE(o->read_object_begin(head));
  const auto d = VisualDecal::parse(*o, GameVersion::MORRAK_1);
  // No parent object fills anything in here: the type stays `UNKNOWN` and the decal keeps the name
  // from its own entry.
  EXPECT_EQ(d.type, VisualType::UNKNOWN);
  EXPECT_EQ(d.name, "own.tga");
  EXPECT_EQ(d.offset, (Vec2{5, 6}));
  EXPECT_TRUE(d.two_sided);
  EXPECT_FLOAT_EQ(d.texture_anim_fps, 12.5f);
  EXPECT_TRUE(o->read_object_end());
}
}  // namespace
