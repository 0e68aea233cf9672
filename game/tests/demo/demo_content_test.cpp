// The demo installation read through the program's own loaders: what start-up and a later game
// read from it holds what the writer put there, and the newer archive's copies win.
#include "shell/gamegpu.h"

#include "camera.h"
#include "game/definitions/cameradefinitions.h"
#include "game/definitions/fightai.h"
#include "game/definitions/musicdefinitions.h"
#include "game/definitions/sounddefinitions.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/questlog.h"
#include "graphics/mesh/animation.h"
#include "graphics/mesh/animationsequence.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "sound/worldsound.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "utils/vykfont.h"
#include "world/world.h"

#include <demoglyphs.h>
#include <demoinstallation.h>
#include <demoscripts.h>
#include <demovideo.h>
#include <demoworld.h>
#include <game_kit/heardsounds.h>
#include <game_kit/logcapture.h>
#include <skarda/addon/info.h>
#include <skarda/addon/npc.h>
#include <skarda/addon/script_classes.h>
#include <skarda/vm.h>
#include <skarda/vobs/camera.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/world/world.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

class DemoContent : public gamegpu::GameGpu {
 protected:
  void SetUp() override {
    demo::writeFiles(demoRoot.path(), demo::installation());
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    startAt(demoRoot.path().string() + "/");
    morrak = std::make_unique<Morrak>();
    morrak->setupGlobalScripts();
  }
  void TearDown() override {
    morrak.reset();
    GameGpu::TearDown();
    std::error_code ec;
    std::filesystem::current_path(oldCwd, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  template <class T>
  static std::shared_ptr<T> instance(skarda::DaedalusVm& vm, const char* name) {
    auto rec                    = std::make_shared<T>();
    skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
    if (sym == nullptr) throw std::runtime_error(std::string("no instance ") + name);
    vm.init_instance(rec, sym);
    return rec;
  }

  skarda_kit::HostFolder demoRoot;
  skarda_kit::HostFolder cwd;
  std::filesystem::path oldCwd;
  std::unique_ptr<Morrak> morrak;
};

// Every setting of the folder's two ini files stands away from its default, so each check shows
// that the file was read.
TEST_F(DemoContent, SettingsOfTheFolderAreRead) {
  const Morrak::Options& o = Morrak::options();
  EXPECT_TRUE(o.hideFocus);
  EXPECT_EQ(o.cameraFov, 70.f);
  EXPECT_EQ(o.fpsLimit, 60);
  EXPECT_EQ(o.interfaceScale, 1.25f);
  EXPECT_EQ(o.inventoryCellSize, 64);
  EXPECT_EQ(o.newChapterSize.w, 640);
  EXPECT_EQ(o.newChapterSize.h, 480);
  EXPECT_EQ(o.saveGameImageSize.w, 320);
  EXPECT_EQ(o.saveGameImageSize.h, 240);
  EXPECT_EQ(o.showManaBar, 2);
  EXPECT_EQ(o.showSwimBar, 0);

  EXPECT_EQ(morrak->version().game, 2);
  EXPECT_EQ(morrak->version().patch, 5);
  EXPECT_EQ(Morrak::settingsGetI("GAME", "useMorrak1Controls"), 0);
  EXPECT_EQ(Morrak::settingsGetI("GAME", "subTitles"), 0);
  EXPECT_EQ(Morrak::settingsGetI("GAME", "invMaxColumns"), 7);
  EXPECT_EQ(Morrak::settingsGetF("GAME", "mouseSensitivity"), 0.75f);
  EXPECT_EQ(Morrak::settingsGetF("SOUND", "musicVolume"), 0.3f);
  EXPECT_EQ(Morrak::settingsGetF("SOUND", "soundVolume"), 0.7f);
  EXPECT_EQ(Morrak::settingsGetF("VIDEO", "zVidBrightness"), 0.6f);
  EXPECT_EQ(Morrak::settingsGetI("ENGINE", "zWindEnabled"), 0);
  EXPECT_EQ(Morrak::settingsGetI("ENGINE", "zCloudShadowScale"), 1);
  EXPECT_EQ(Morrak::settingsGetS("KEYSDEFAULT1", "keyUp"), "c8001100");
}

TEST_F(DemoContent, SideScriptsFillTheDefinitionTables) {
  EXPECT_EQ(Morrak::cameraDef()->stdCam().best_range, 3.f);
  EXPECT_EQ(Morrak::cameraDef()->dialogCam().best_range, 2.f);
  EXPECT_EQ(Morrak::cameraDef()->stdCam().max_range, 6.f);
  EXPECT_EQ(Morrak::cameraDef()->stdCam().collision, 1);

  EXPECT_EQ((*Morrak::sfx())["DEMO_WIND"].file, "DEMO_WIND.WAV");
  EXPECT_EQ((*Morrak::sfx())["DEMO_WIND"].loop, 1);
  EXPECT_EQ((*Morrak::sfx())["MENU_CLICK"].file, "DEMO_CLICK.WAV");
  EXPECT_EQ((*Morrak::sfx())[demo::kSwordHitsFlesh].file, std::string(demo::kHitSound) + ".WAV");
  EXPECT_EQ((*Morrak::sfx())[demo::kDeathCry].file, std::string(demo::kDeathCrySound) + ".WAV");
  EXPECT_EQ(Morrak::cameraDef()->meleeCam().best_range, 3.f) << "the camera keeps its distance with a sword drawn";

  // Three copies of the music script: the newer archive's wins over the older archive's (cut
  // short, it would not even parse) and over the one in the compiled-scripts folder.
  const skarda::IMusicTheme* theme = (*Morrak::musicDef())["DEMO_THEME"];
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->file, demo::kPatchedTheme);

  ASSERT_EQ(Morrak::fai()->size(), 2u);
  EXPECT_EQ((*Morrak::fai())[1].my_w_combo.move[0], skarda::FightAiMove(2));
  EXPECT_EQ((*Morrak::fai())[1].my_w_combo.move[1], skarda::FightAiMove(1));
  EXPECT_EQ((*Morrak::fai())[1].my_w_runto.move[0], skarda::FightAiMove(1));

  EXPECT_NE(morrak->loadVisualFx("SPELLFX_LIGHT"), nullptr);
  EXPECT_NE(morrak->loadParticleFx("PFX_DEMO_DUST", false), nullptr);
}

// The world's dust emitter names this effect: it emits for ever from a disc, upwards, and its
// additive sprite comes from the base archive, so the particle bucket gets a slot and draws.
TEST_F(DemoContent, DustEffectEmitsItsSprite) {
  game_kit::LogCapture log;
  const ParticleFx* dust = morrak->loadParticleFx(std::string(demo::kDustEffect) + ".PFX", false);
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->ppsValue, 20.f);
  EXPECT_TRUE(dust->ppsIsLooping);
  EXPECT_FALSE(dust->isDecal());
  EXPECT_EQ(dust->shpType, ParticleFx::Circle);
  EXPECT_EQ(dust->shpDim.x, 60.f);
  EXPECT_EQ(dust->dirMode, ParticleFx::Dir::Dir);
  EXPECT_EQ(dust->dirAngleElev, 90.f);
  EXPECT_EQ(dust->lspPartAvg, 1500.f);
  EXPECT_GT(dust->flyGravity.y, 0.f);
  EXPECT_EQ(dust->visSizeStart.x, 12.f);
  EXPECT_EQ(dust->visMaterial.alpha, Material::AdditiveLight);
  ASSERT_NE(dust->visMaterial.tex, nullptr);
  EXPECT_EQ(dust->visMaterial.tex->w(), 16);
  EXPECT_GT(dust->maxLifetime(), 0u);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

TEST_F(DemoContent, GameAndMenuScriptsRunTheirInitialisers) {
  auto game = morrak->createCindrelVm("MORRAK.DAT", ScriptLang::NONE);
  for (const char* global :
       {"SELF", "OTHER", "ITEM", "VICTIM", "HERO", "SPELLFXINSTANCENAMES", "SPELLFXANILETTERS"})
    EXPECT_NE(game->find_symbol_by_name(global), nullptr) << global;
  const auto hero = instance<skarda::INpc>(*game, "PC_HERO");
  EXPECT_EQ(hero->name[0], "Hero");
  EXPECT_EQ(hero->level, 1);
  EXPECT_EQ(hero->attribute[0], 40);
  EXPECT_EQ(hero->attribute[1], 40);
  EXPECT_EQ(hero->attribute[4], 10);
  EXPECT_EQ(hero->wp, "WP_DEMO_START");

  auto menu           = morrak->createCindrelVm("MENU.DAT", ScriptLang::NONE);
  const auto mainMenu = instance<skarda::IMenu>(*menu, "MENU_MAIN");
  EXPECT_EQ(mainMenu->back_pic, "DEMO_MENU.TGA");
  EXPECT_EQ(mainMenu->items[0], "MENUITEM_MAIN_TITLE");
  EXPECT_EQ(mainMenu->items[4], "MENUITEM_MAIN_EXIT");
  const auto start = instance<skarda::IMenuItem>(*menu, "MENUITEM_MAIN_START");
  EXPECT_EQ(start->text[0], "New game");
  EXPECT_EQ(start->fontname, "FONT_OLD_20_WHITE.TGA");
  // The items that open the slot menus name menus the script has, and the slots carry the actions
  // the program recognises a slot by.
  for (const auto& [item, opens] :
       {std::pair{"MENUITEM_MAIN_SAVE", demo::kSaveMenu}, std::pair{"MENUITEM_MAIN_LOAD", demo::kLoadMenu}}) {
    const auto it = instance<skarda::IMenuItem>(*menu, item);
    EXPECT_EQ(it->on_sel_action_s[0], opens) << item;
    EXPECT_NE(menu->find_symbol_by_name(opens), nullptr) << opens;
  }
  EXPECT_TRUE(instance<skarda::IMenuItem>(*menu, "MENUITEM_MAIN_SAVE")->flags &
              skarda::MenuItemFlag::ONLY_INGAME);
  EXPECT_EQ(instance<skarda::IMenuItem>(*menu, "MENUITEM_SAVE_SLOT1")->on_sel_action_s[1], "SAVEGAME_SAVE");
  EXPECT_EQ(instance<skarda::IMenuItem>(*menu, "MENUITEM_LOAD_SLOT1")->on_sel_action_s[0], "SAVEGAME_LOAD");
  EXPECT_EQ(instance<skarda::IMenu>(*menu, demo::kLoadMenu)->items[1], "MENUITEM_LOAD_SLOT1");
}

TEST_F(DemoContent, WorldHoldsItsRoomObjectsAndWayNet) {
  auto r          = Resources::getFileBuffer(demo::kWorld);
  skarda::World w = skarda::World::parse(r.get(), skarda::GameVersion::MORRAK_2);
  EXPECT_EQ(w.world_mesh.polygons.vertex_indices.size(), 8u * 3);
  EXPECT_EQ(w.world_mesh.materials.size(), 2u);
  ASSERT_EQ(w.world_vobs.size(), 7u);
  std::vector<std::string> names;
  for (const auto& v : w.world_vobs) names.push_back(v->vob_name);
  EXPECT_EQ(names, (std::vector<std::string>{demo::kStartPoint, "DEMO_LIGHT", "DEMO_WIND_SOUND", demo::kTimedemo,
                                             demo::kCameraName, demo::kChest, demo::kDustEmitter}));
  const auto* dust = dynamic_cast<const skarda::VParticleEffectController*>(w.world_vobs[6].get());
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->pfx_name, std::string(demo::kDustEffect) + ".PFX");
  EXPECT_TRUE(dust->initially_running);
  EXPECT_FALSE(dust->kill_when_done);
  const auto* chest = dynamic_cast<const skarda::VContainer*>(w.world_vobs[5].get());
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(chest->contents, "ITFO_APPLE:3");
  EXPECT_FALSE(chest->locked);
  const auto* camera = dynamic_cast<const skarda::VCutsceneCamera*>(w.world_vobs[4].get());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->loop_mode, skarda::CameraLoop::NONE);
  ASSERT_EQ(camera->trajectory_frames.size(), 3u);
  ASSERT_EQ(camera->target_frames.size(), 1u);
  // The path moves towards the room.
  EXPECT_LT(camera->trajectory_frames.front()->position.z, camera->trajectory_frames.back()->position.z);
  ASSERT_NE(w.way_net, nullptr);
  EXPECT_EQ(w.way_net->points.size(), 4u);
  EXPECT_EQ(w.way_net->edges.size(), 2u);
}

TEST_F(DemoContent, HeroTexturesFontsAndSoundsLoad) {
  game_kit::LogCapture log;
  const ProtoMesh* hero = Resources::loadMesh("HUMANS.MDS");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->skeleton, nullptr);
  EXPECT_EQ(hero->skeleton->nodes.size(), 5u);
  const ProtoMesh* body = Resources::loadMesh("HUM_BODY_NAKED0.ASC");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->skined.size(), 1u);
  const Animation* anim = Resources::loadAnimation("HUMANS.MDS");
  ASSERT_NE(anim, nullptr);
  const Animation::Sequence* run = anim->sequence("S_RUNL");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->data->numFrames, 4u);

  const Vantor::Texture2d* floor = Resources::loadTexture(demo::kFloorTexture, false);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->w(), 32);
  // The wall comes from the patch archive: grey and blue, not the base archive's magenta.
  const Vantor::Texture2d* wall = Resources::loadTexture(demo::kWallTexture, false);
  ASSERT_NE(wall, nullptr);
  const std::vector<uint8_t> px = pixels(*wall);
  ASSERT_GE(px.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 3), (std::vector<uint8_t>{0x90, 0x90, 0xA0}));

  for (const char* font : {"font_old_10_white.tga", "font_old_20_white.tga"}) {
    (void)Resources::font(font, Resources::Normal, 1);
    (void)Resources::font(font, Resources::Hi, 1);
  }
  // The fonts hold a typeface's letters: each as wide as it is, the highlighted font twice the
  // height of the plain one.
  const VykFont& plain = Resources::font("font_old_10_white.tga", Resources::Normal, 1);
  const VykFont& hi    = Resources::font("font_old_10_white.tga", Resources::Hi, 1);
  EXPECT_LT(plain.textSize("iiii").w, plain.textSize("WWWW").w);
  EXPECT_EQ(hi.textSize("New game").h, 2 * plain.textSize("New game").h);
  // The sheet the fonts sample: the space empty, each letter a shape of its own.
  const demo::GlyphSheet sheet = demo::drawGlyphSheet();
  const auto cell = [&sheet](char c) {
    std::vector<uint8_t> a;
    const uint32_t x0 = (uint32_t(c) % 16) * demo::GlyphSheet::kCell, y0 = (uint32_t(c) / 16 - 2) * demo::GlyphSheet::kCell;
    for (uint32_t y = 0; y < demo::GlyphSheet::kCell; ++y)
      for (uint32_t x = 0; x < demo::GlyphSheet::kCell; ++x) a.push_back(sheet.pixels[(y0 + y) * sheet.width + x0 + x].a);
    return a;
  };
  const auto inked = [](const std::vector<uint8_t>& a) { return std::count_if(a.begin(), a.end(), [](uint8_t v) { return v > 128; }); };
  EXPECT_EQ(inked(cell(' ')), 0);
  for (const char c : std::string("ABOab0.")) EXPECT_GT(inked(cell(c)), 0) << c;
  EXPECT_NE(cell('A'), cell('B'));
  EXPECT_NE(cell('O'), cell('0'));
  EXPECT_GT(inked(cell('W')), inked(cell('.')));
  for (const char* wav :
       {"DEMO_WIND.WAV", "DEMO_STEP.WAV", "DEMO_CLICK.WAV", "DEMO_FOOTSTEP.WAV", "DEMO_HELLO.WAV", "DEMO_HIT.WAV", "DEMO_DEATHCRY.WAV"})
    EXPECT_FALSE(Resources::loadSoundBuffer(wav).isEmpty()) << wav;
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
}

}  // namespace

namespace {

// A new game on the demo, as start-up makes one: the world's start-up function inserts the guide
// at his point, his initialiser gives him the hero's model and his routine, and the conversation
// he offers runs through the binding's dialogue calls to the line of the dialogue library.
TEST_F(DemoContent, GuideStandsAtHisPointAndTalks) {
  game_kit::LogCapture log;
  auto session        = std::make_unique<GameSession>(demo::kWorld);
  World* world        = session->world();
  GameScript* script  = session->script();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(script, nullptr);
  Npc* hero = world->player();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(world->npcCount(), 2u) << "the hero and the guide; the rat comes with the farewell";
  Npc* guide = world->findNpcByInstance(script->findSymbolIndex(demo::kGuide));
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->hnpc->name[0], "Guide");
  EXPECT_EQ(guide->hnpc->id, demo::kGuideId);
  EXPECT_EQ(guide->hnpc->attribute[0], 60);
  const WayPoint* point = world->findPoint(demo::kGuidePoint, false);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(guide->currentTaPoint(), point) << "his routine stands him there all day";
  EXPECT_LT((guide->position() - point->position()).length(), 1.f);
  EXPECT_NE(guide->position(), hero->position());

  const auto offered = script->dialogChoices(hero->hnpc, guide->hnpc, {}, false);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].title, demo::kGuideTopic);
  EXPECT_TRUE(guide->isAiQueueEmpty());
  // The dialogue window talks through the running game: without one nothing runs.
  EXPECT_FALSE(morrak->dialogExec(offered[0], *hero, *guide));
  EXPECT_TRUE(morrak->updateDialog(offered[0], *hero, *guide).empty());
  EXPECT_TRUE(guide->isAiQueueEmpty());
  morrak->setGame(std::move(session));
  EXPECT_TRUE(morrak->dialogExec(offered[0], *hero, *guide));
  EXPECT_TRUE(script->doesNpcKnowInfo(*hero->hnpc, offered[0].handle->symbol_index()));
  EXPECT_FALSE(guide->isAiQueueEmpty()) << "the line waits on his queue";
  EXPECT_EQ(script->messageByName(demo::kDialogueLine), std::string(demo::kDialogueLine) + " text");
  const auto choices = morrak->updateDialog(offered[0], *hero, *guide);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].title, demo::kGuideMoreChoice);
  EXPECT_EQ(choices[1].title, demo::kGuideChoice);
  EXPECT_TRUE(morrak->dialogExec(choices[1], *hero, *guide));
  EXPECT_TRUE(morrak->updateDialog(offered[0], *hero, *guide).empty()) << "the choice took the choices away";
  // Asked again, the known entry is not offered: it is not permanent.
  EXPECT_TRUE(script->dialogChoices(hero->hnpc, guide->hnpc, {}, false).empty());

  // The running game's quest log, the one the quest screen shows, holds the mission the
  // information started.
  const QuestLog* quests = morrak->questLog();
  ASSERT_NE(quests, nullptr);
  ASSERT_EQ(quests->questCount(), 1u);
  EXPECT_EQ(quests->quest(0).name, demo::kGuideQuest);
  EXPECT_EQ(quests->quest(0).section, QuestLog::Section::Mission);
  EXPECT_EQ(quests->quest(0).status, QuestLog::Status::Running);
  EXPECT_EQ(quests->quest(0).entry, std::vector<std::string>{demo::kGuideQuestEntry});
  morrak->setGame(nullptr);

  for (const auto& l : log.lines()) EXPECT_NE(l.mode, Vantor::Log::Mode::Error) << l.text;
}

// When his standing state starts, the guide's script arms him without a draw, counts the chest's
// apples, greets with the model's own animation (whose first frame steps) and lights up with the
// visual effect: each of these reaches the world, not only the script's answers.
TEST_F(DemoContent, GuideArmsGreetsAndLightsUpWhenHisStateStarts) {
  game_kit::LogCapture log;
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  auto session       = std::make_unique<GameSession>(demo::kWorld);
  World* world       = session->world();
  GameScript* script = session->script();
  ASSERT_NE(world, nullptr);
  Npc* guide = world->findNpcByInstance(script->findSymbolIndex(demo::kGuide));
  ASSERT_NE(guide, nullptr);
  // The ears are the camera's, as the main window places it behind the hero.
  ASSERT_NE(session->camera(), nullptr);
  session->camera()->setViewport(800, 600);
  session->camera()->reset();
  const std::string armed = std::string("[zspy]: ") + demo::kSwordInHand + "1";
  const auto stepHeard    = [&] {
    const auto names = heard.playingNames(world->sound());
    return std::find(names.begin(), names.end(), "DEMO_STEP") != names.end();
  };
  // Without a sound output (a Windows machine without OpenAL32.dll) no step is heard: the rest is
  // checked all the same and the test ends skipped.
  const bool audible = vantor_kit::openAlLibraryPresent();
  bool stepped       = false;
  for (int i = 0; i < 40 && !(log.has(Vantor::Log::Debug, armed) && (stepped || !audible)); ++i) {
    session->tick(40);
    session->updateAnimation(40);
    stepped = stepped || stepHeard();
  }
  EXPECT_TRUE(log.has(Vantor::Log::Debug, std::string("[zspy]: ") + demo::kGuide + " stands at " + demo::kGuidePoint));
  EXPECT_TRUE(log.has(Vantor::Log::Debug, armed));
  EXPECT_TRUE(log.has(Vantor::Log::Debug, std::string("[zspy]: ") + demo::kChestApples + "3"));
  EXPECT_TRUE(log.has(Vantor::Log::Debug, std::string("[zspy]: ") + demo::kChestFree + "1")) << "the chest's model";
  if (audible) EXPECT_TRUE(stepped) << "the greeting's sound event";
  EXPECT_EQ(guide->weaponState(), WeaponState::W1H);
  ASSERT_NE(guide->currentMeleeWeapon(), nullptr);
  EXPECT_EQ(guide->currentMeleeWeapon()->clsId(), script->findSymbolIndex(demo::kSword));
  EXPECT_EQ(guide->visual.effectSlots().size(), 1u) << "the effect runs on him";
  // The greeting plays once and ends by itself.
  for (int i = 0; i < 20; ++i) {
    session->tick(40);
    session->updateAnimation(40);
  }
  EXPECT_FALSE(guide->visual.pose().isInAnim(demo::kGreeting));
  session.reset();
  for (const auto& l : log.lines()) EXPECT_NE(l.mode, Vantor::Log::Mode::Error) << l.text;
  if (!audible) GTEST_SKIP() << "no OpenAL32.dll here: no step is heard";
}

// The fight after the talk: the farewell puts the rat between the hero and the guide; the hero's own
// sword comes from its sheath into his hand, two blows of it bring the rat's hit points down (its
// state tells each) and kill it, each blow is heard and so is its death cry, and the dead rat takes
// no third blow.
TEST_F(DemoContent, HeroDrawsHisSwordAndKillsTheRatTheTalkLeaves) {
  game_kit::LogCapture log;
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  auto owned         = std::make_unique<GameSession>(demo::kWorld);
  GameSession* session = owned.get();
  World* world       = session->world();
  GameScript* script = session->script();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(session->camera(), nullptr);
  session->camera()->setViewport(800, 600);
  session->camera()->reset();
  Npc* hero  = world->player();
  Npc* guide = world->findNpcByInstance(script->findSymbolIndex(demo::kGuide));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(guide, nullptr);
  const size_t ratClass = script->findSymbolIndex(demo::kCreature);
  EXPECT_EQ(world->findNpcByInstance(ratClass), nullptr) << "no rat before the talk";

  // The frames ticked, and the first after which `dying` was dead.
  constexpr int frameMs = 40;
  int frameCount        = 0;
  int deathFrame        = -1;
  const Npc* dying      = nullptr;
  const auto tick = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      session->tick(frameMs);
      session->updateAnimation(frameMs);
      ++frameCount;
      if (deathFrame < 0 && dying != nullptr && dying->isDead()) deathFrame = frameCount;
    }
  };
  const auto zspy = [](const std::string& s) { return "[zspy]: " + s; };
  // The sounds that started while listening: a name heard more often than the tick before. The
  // kit's clips outlast a blow, so an earlier blow still sounds through a later one.
  std::vector<std::string> heardNames;
  std::map<std::string, size_t> sounding;
  const auto listen = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      tick(1);
      std::map<std::string, size_t> now;
      for (const std::string& n : heard.playingNames(world->sound())) ++now[n];
      for (const auto& [n, count] : now)
        if (count > sounding[n]) heardNames.push_back(n);
      sounding = now;
    }
  };
  const auto wasHeard = [&](const char* name) {
    return std::find(heardNames.begin(), heardNames.end(), name) != heardNames.end();
  };

  // The talk and its farewell, through the running game.
  morrak->setGame(std::move(owned));
  const auto offered = script->dialogChoices(hero->hnpc, guide->hnpc, {}, false);
  ASSERT_EQ(offered.size(), 1u);
  ASSERT_TRUE(morrak->dialogExec(offered[0], *hero, *guide));
  const auto choices = morrak->updateDialog(offered[0], *hero, *guide);
  ASSERT_EQ(choices.size(), 2u);
  ASSERT_TRUE(morrak->dialogExec(choices[1], *hero, *guide));
  Npc* rat = world->findNpcByInstance(ratClass);
  ASSERT_NE(rat, nullptr) << "the farewell inserts the rat";
  dying = rat;
  const WayPoint* point = world->findPoint(demo::kCreaturePoint, false);
  ASSERT_NE(point, nullptr);
  EXPECT_LT((rat->position() - point->position()).length(), 1.f);
  EXPECT_TRUE(rat->isMonster());
  tick(10);
  EXPECT_TRUE(log.has(Vantor::Log::Debug, zspy(demo::kCreatureLurks)));
  EXPECT_TRUE(log.has(Vantor::Log::Debug, zspy(demo::kCreatureHitPoints + std::to_string(demo::kCreatureHitPointsMax))));
  EXPECT_EQ(rat->attitude(), ATT_HOSTILE);

  // The hero carries his sword sheathed, inside his body, and draws it into the hand beside it.
  ASSERT_NE(hero->currentMeleeWeapon(), nullptr);
  EXPECT_EQ(hero->currentMeleeWeapon()->clsId(), script->findSymbolIndex(demo::kSword));
  EXPECT_EQ(hero->weaponState(), WeaponState::NoWeapon);
  const Vantor::Vec3 sheathed = hero->visual.mapWeaponBone();
  ASSERT_TRUE(hero->drawWeaponMelee());
  tick(20);
  EXPECT_EQ(hero->weaponState(), WeaponState::W1H) << "the draw's fight-mode event";
  const Vantor::Vec3 drawn = hero->visual.mapWeaponBone();
  EXPECT_GT((drawn - sheathed).length(), 30.f) << "the sword moved from its sheath to the hand";

  // Facing the rat, within the sword's reach.
  const Vantor::Vec3 toRat = rat->position() - hero->position();
  const Vantor::Vec3 stand = rat->position() - toRat * (120.f / toRat.length());
  ASSERT_TRUE(hero->setPosition(stand.x, hero->position().y, stand.z));
  hero->setDirection(rat->position() - hero->position());
  hero->setTarget(rat);
  tick(2);

  const int blow = demo::kHeroStrength + demo::kSwordDamage;
  for (int hitPoints : {demo::kCreatureHitPointsMax - blow, 0}) {
    SCOPED_TRACE(hitPoints);
    heardNames.clear();
    const Vantor::Vec3 before = hero->position();
    ASSERT_TRUE(hero->swingSword());
    EXPECT_TRUE(hero->isAttackAnim());
    // The thrust plays to its end: a run asked for meanwhile does not start.
    // A player holds the forward key through the thrust: the run is asked for every frame.
    for (int i = 0; i < 40; ++i) {
      EXPECT_FALSE(hero->setAnim(AnimationSolver::Move)) << "the attack holds the hero, frame " << i;
      listen(1);
      if (!hero->isAttackAnim()) break;
    }
    listen(10);
    EXPECT_LT((hero->position() - before).length(), 1.f);
    EXPECT_EQ(rat->hnpc->attribute[0], std::max(hitPoints, 0));
    EXPECT_TRUE(wasHeard(demo::kSwordHitsFlesh)) << "the blow";
    if (hitPoints > 0) {
      EXPECT_TRUE(log.has(Vantor::Log::Debug, zspy(demo::kCreatureHitPoints + std::to_string(hitPoints))));
      EXPECT_FALSE(rat->isDead());
    }
  }
  EXPECT_TRUE(rat->isDead());
  EXPECT_TRUE(wasHeard(demo::kDeathCry)) << "its voice's death cry";
  EXPECT_TRUE(log.has(Vantor::Log::Debug, zspy(std::string(demo::kCreatureName) + demo::kDies)));

  // The guide, watching, asks for the video once the rat has lain dead long enough: not before,
  // and only once however long it lies there (the watch goes on below).
  struct VideoRequests {
    std::vector<std::string> names;
    void video(std::string_view name) { names.emplace_back(name); }
  } videos;
  morrak->onVideo.bind(&videos, &VideoRequests::video);
  ASSERT_GE(deathFrame, 0);
  const int dueFrame = deathFrame + demo::kVideoAfterDeathSeconds * 1000 / frameMs;
  ASSERT_LT(frameCount, dueFrame - 10) << "the fixture waits too long to see the wait";
  tick(dueFrame - 10 - frameCount);
  EXPECT_TRUE(videos.names.empty()) << "asked for before the rat had lain dead for its time";
  tick(20);
  EXPECT_EQ(videos.names, std::vector<std::string>{demo::kVideo});
  EXPECT_TRUE(log.has(Vantor::Log::Debug, zspy(std::string(demo::kVideoAsked) + demo::kVideo)));

  // Dead, it stays so: a third blow finds nothing to hit, and long after its watch would have come
  // round again it is still in the death state, its lurking not started anew.
  heardNames.clear();
  log.clear();
  hero->setTarget(rat);
  hero->swingSword();
  listen(40);
  tick(50);
  EXPECT_TRUE(rat->isDead());
  EXPECT_FALSE(wasHeard(demo::kSwordHitsFlesh));
  EXPECT_TRUE(script->isDead(*rat)) << "in the state " << rat->aiState.hint;
  EXPECT_FALSE(log.has(Vantor::Log::Debug, zspy(demo::kCreatureLurks))) << "the dead rat's routine started again";
  EXPECT_EQ(videos.names.size(), 1u) << "the video asked for again";
  morrak->onVideo.ubind(&videos, &VideoRequests::video);

  // The sword goes back into its sheath: a second press of the draw key does not leave it stuck.
  tick(10);
  EXPECT_TRUE(hero->closeWeapon(false));
  tick(20);
  EXPECT_EQ(hero->weaponState(), WeaponState::NoWeapon);
  EXPECT_LT((hero->visual.mapWeaponBone() - hero->position()).length(),
            (drawn - stand).length()) << "back in the body";
  morrak->setGame(nullptr);
  for (const auto& l : log.lines()) EXPECT_NE(l.mode, Vantor::Log::Mode::Error) << l.text;
}

// Both characters of a new game wear the demo's model: their initialisers give them its skeleton
// and body, whose skinned mesh goes into the level view's store, so the frames the benchmark draws
// have them where they stand.
TEST_F(DemoContent, HeroAndGuideWearTheModelInTheLevelView) {
  game_kit::LogCapture log;
  const auto shaders = std::make_unique<Shaders>();
  auto session       = std::make_unique<GameSession>(demo::kWorld);
  World* world       = session->world();
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->view(), nullptr);
  ASSERT_TRUE(world->view()->visuals.has_value());
  Npc* guide = world->findNpcByInstance(session->script()->findSymbolIndex(demo::kGuide));
  for (Npc* npc : {world->player(), guide}) {
    ASSERT_NE(npc, nullptr);
    SCOPED_TRACE(npc->hnpc->name[0]);
    ASSERT_NE(npc->visual.visualSkeleton(), nullptr) << "the model's skeleton";
    EXPECT_EQ(npc->visual.visualSkeleton()->nodes.size(), 5u) << "the root, pelvis, head and two sword places";
    const MeshObjects::Mesh& body = npc->visual.bodyMesh();
    ASSERT_GT(body.nodesCount(), 0u) << "the body is an object of the view's store";
    EXPECT_FALSE(body.bones().isEmpty()) << "a skinned body has its bone block";
    const Vantor::Vec3 at{body.node(0).position().at(3, 0), body.node(0).position().at(3, 1),
                          body.node(0).position().at(3, 2)};
    EXPECT_LT((at - npc->position()).length(), 1.f) << "drawn where he stands";
  }
  EXPECT_GT(world->view()->visuals->clusterTable().size(), 0u);
  session.reset();
  for (const auto& l : log.lines()) EXPECT_NE(l.mode, Vantor::Log::Mode::Error) << l.text;
}

// The demo's model is made as the game's are: whichever way a character of it is turned, standing
// or running, the view direction the game reads from its root bone is his heading, and his body,
// which hangs on the pelvis, faces that way too.
TEST_F(DemoContent, CharactersOfTheModelLookAlongTheirHeading) {
  auto session = std::make_unique<GameSession>(demo::kWorld);
  World* world = session->world();
  ASSERT_NE(world, nullptr);
  Npc* guide = world->findNpcByInstance(session->script()->findSymbolIndex(demo::kGuide));
  ASSERT_NE(guide, nullptr);
  const Skeleton* sk = guide->visual.visualSkeleton();
  ASSERT_NE(sk, nullptr);
  const size_t pelvis = sk->findNode("BIP01 PELVIS", Skeleton::none);
  ASSERT_NE(pelvis, Skeleton::none);
  constexpr float pi = 3.1415927f;
  for (bool running : {false, true}) {
    if (running) ASSERT_TRUE(guide->setAnim(AnimationSolver::Move));
    for (float heading : {0.f, 90.f, 180.f, -90.f, 20.f, -135.f}) {
      SCOPED_TRACE(std::to_string(heading) + (running ? ", running" : ", standing"));
      guide->setDirection(heading);
      guide->updateAnimation(0, true);
      EXPECT_NEAR(std::remainder(guide->visual.viewDirection() - heading, 360.f), 0.f, 0.01f);
      const Vantor::Matrix4x4& body = guide->visual.pose().bone(pelvis);
      EXPECT_NEAR(body.at(2, 0), std::cos(heading * pi / 180.f), 1e-4f);
      EXPECT_NEAR(body.at(2, 1), 0.f, 1e-4f);
      EXPECT_NEAR(body.at(2, 2), std::sin(heading * pi / 180.f), 1e-4f);
    }
  }
  session.reset();
}

}  // namespace
