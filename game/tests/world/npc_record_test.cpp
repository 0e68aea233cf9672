/*
 * Checks how a character record is built, read, saved and restored, by driving Npc objects against
 * a small world and a bound script. The save tests share one path: a record goes into an in-memory
 * archive, either through Npc::save or field by field from a recipe, and Npc::load reads it into
 * another record whose fields are then compared. Writer and reader have to agree on world name,
 * record id and version, because the first two form the entry path and the last decides which
 * fields are expected. Characters are built after the script has been handed to the world, and the
 * world lets go of the script before teardown goes on.
 */
#include "../shell/gamescriptfixture.h"

#include "game/serialize.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/characterscript.h>
#include <game_kit/world/npcdatarecord.h>

#include <Vantor/io/memreader.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A world bound to a script with a knight (guild 3, no damage kind) and a wolf (guild 40).
class NpcRecord : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    // The second value is the guild and the fourth the damage kind. The knight's 0 there is what
    // lets a later test see the constructor's replacement value, while the wolf's 4 is kept.
    gs = bind(game_kit::characterScript({{"NPC_KNIGHT", 3, 7, 0, 1}, {"NPC_WOLF", 40, 2, 4, 0}}));
    world.setScript(gs.get());
    // The one point added to the world, so routines and look targets that name it can be resolved
    // after a load, and other names cannot.
    world.addFreePoint({1, 2, 3}, {0, 0, 1}, "WP_ROUTINE");
  }
  void TearDown() override {
    // gs is declared after world and so is destroyed before it; without this the world would still
    // hold the pointer while its own destructor runs.
    world.setScript(nullptr);
    GameScriptFixture::TearDown();
  }

  size_t sym(const char* name) { return gs->findSymbolIndex(name); }

  // The id becomes part of the entry path, so loaded has to be called with the same one; both
  // default to 4.
  std::vector<uint8_t> saved(const Npc& npc, size_t id = 4) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setContext(&world);
      npc.save(s, id, "/npc/");
    });
  }
  // Loads the entries of zip into a fresh empty record, as a save of that version.
  std::unique_ptr<Npc> loaded(const std::vector<uint8_t>& zip, uint16_t version = Serialize::Current,
                              size_t id = 4) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setContext(&world);
    // The archive's own version is overridden here, before load runs, since load decides by this
    // number which fields to read.
    fin.setVersion(version);
    // Instance -1 runs no script constructor, so values that differ from the construction values
    // afterwards come from the archive.
    auto n = std::make_unique<Npc>(world, size_t(-1), "");
    n->load(fin, id, "/npc/");
    return n;
  }
  // The version only shapes the bytes written here. Callers pass the same number to loaded as
  // well, or the reader would expect a different set of fields.
  std::vector<uint8_t> handBuilt(const game_kit::NpcDataRecipe& recipe, uint16_t version) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setContext(&world);
      // Spells out the path that load opens for id 4 under "/npc/", which is why records built
      // here work only with the default id.
      s.setEntry("worlds/", s.worldName(), "/npc/", size_t(4), "/data");
      game_kit::writeNpcData(s, recipe, version);
    });
  }

  World world{"NPCWORLD.ZEN"};
  std::unique_ptr<GameScript> gs;
};

TEST_F(NpcRecord, AnEmptyRecordHasTheConstructionValues) {
  Npc n(world, size_t(-1), "WP_ROUTINE");
  EXPECT_EQ(n.permAttitude, ATT_NULL);
  EXPECT_EQ(n.tmpAttitude, ATT_NULL);
  EXPECT_EQ(n.lastHitType, 'A');
  EXPECT_EQ(n.aiExpectedInvest, 1);
  // All ones means that no spell is being cast; the same value comes back when a spell number
  // cannot be written.
  EXPECT_EQ(n.currentSpellCast, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(n.aiState.eTime, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(n.aiState.hint, "");
  EXPECT_FALSE(n.aiState.funcIni.isValid());
  EXPECT_EQ(n.wlkMode, WM_Run);
  for (float s : n.sz) EXPECT_EQ(s, 1.f);
  for (const auto& p : n.perception) EXPECT_FALSE(p.func.isValid());
  EXPECT_EQ(n.perceptionTime, 0u) << "no script constructor ran";
  EXPECT_TRUE(n.invent.isEmpty());
  ASSERT_NE(n.hnpc, nullptr);
  EXPECT_EQ(n.hnpc->user_ptr, &n);
  EXPECT_EQ(n.hnpc->id, 0x7FFFFFFF) << "the low 31 bits of the instance";
  EXPECT_EQ(n.hnpc->wp, "WP_ROUTINE");
}

TEST_F(NpcRecord, AScriptInstanceRunsItsConstructor) {
  struct Case {
    const char* name;
    int32_t guild, damageType;
  };
  // The damage column holds the result, not the script's input: the knight is declared with 0 and
  // ends up with 2, the wolf keeps its 4.
  for (const Case& c : {Case{"NPC_KNIGHT", 3, 2}, Case{"NPC_WOLF", 40, 4}}) {
    SCOPED_TRACE(c.name);
    Npc n(world, sym(c.name), "");
    EXPECT_EQ(n.hnpc->guild, c.guild);
    EXPECT_EQ(n.hnpc->damage_type, c.damageType) << "no damage kind becomes edged";
    EXPECT_EQ(n.perceptionTime, 5000u);
    EXPECT_EQ(n.trGuild, c.guild);
    EXPECT_EQ(n.instanceSymbol(), sym(c.name));
    EXPECT_EQ(n.hnpc->user_ptr, &n);
    EXPECT_EQ(n.outputPipe, gs->openAiOuput()) << "speaks through the binding's global pipe";
  }
}

TEST_F(NpcRecord, AccessorsReadZeroOutsideTheirTables) {
  Npc n(world, sym("NPC_KNIGHT"), "");
  // Slot i holds 10 + i, so the last slot, 7, reads 17. An index of 8 has to give 0 and not
  // whatever lies behind the table.
  for (int i = 0; i < 8; ++i) n.hnpc->attribute[i] = n.hnpc->protection[i] = 10 + i;
  for (int i = 0; i < 5; ++i) n.hnpc->hitchance[i] = 20 + i;
  EXPECT_EQ(n.attribute(ATR_REGENERATEMANA), 17);
  EXPECT_EQ(n.attribute(Attribute(8)), 0);
  EXPECT_EQ(n.protection(PROT_FALL), 17);
  EXPECT_EQ(n.protection(Protection(8)), 0);
  n.changeProtection(PROT_FALL, 99);
  // Has to be dropped without a write; the damage check below would notice if it had landed just
  // past the protection table.
  n.changeProtection(Protection(8), 99);
  EXPECT_EQ(n.hnpc->protection[7], 99);
  EXPECT_EQ(n.hnpc->damage[0], 0) << "the field after the table stays";
  EXPECT_EQ(n.hitChance(TALENT_CROSSBOW), 24);
  EXPECT_EQ(n.hitChance(TALENT_PICKLOCK), 0);
  n.setTalentSkill(TALENT_E, 3);
  n.setTalentValue(TALENT_E, 4);
  // Talent 22 is outside the tables, so both setters ignore it and both getters answer 0, while
  // TALENT_E keeps its 3 and 4.
  n.setTalentSkill(Talent(22), 5);
  n.setTalentValue(Talent(22), 6);
  EXPECT_EQ(n.talentSkill(TALENT_E), 3);
  EXPECT_EQ(n.talentValue(TALENT_E), 4);
  EXPECT_EQ(n.talentSkill(Talent(22)), 0);
  EXPECT_EQ(n.talentValue(Talent(22)), 0);
}

TEST_F(NpcRecord, GuildKinds) {
  struct Case {
    int32_t guild;
    int32_t read;
    bool human, monster;
  };
  // The rows sit on both sides of the borders: 15 is human, 16 is neither, 17 and 57 are monsters,
  // 58 is neither again. Guilds 70 and -3 both read as 65 through guild(), although trueGuild()
  // still returns the raw number.
  const Case cases[] = {
      {0, 0, true, false},    {15, 15, true, false},   {16, 16, false, false}, {17, 17, false, true},
      {57, 57, false, true},  {58, 58, false, false},  {65, 65, false, false}, {70, 65, false, false},
      {-3, 65, false, false},
  };
  Npc n(world, size_t(-1), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guild);
    n.hnpc->guild = c.guild;
    EXPECT_EQ(n.guild(), c.read);
    EXPECT_EQ(n.isHuman(), c.human);
    EXPECT_EQ(n.isMonster(), c.monster);
    EXPECT_EQ(n.trueGuild(), c.guild) << "without a true guild the script's own";
  }
  // The script guild is still -3 from the last row, so reading 9 shows that a true guild, once
  // set, wins over it.
  n.setTrueGuild(9);
  EXPECT_EQ(n.trueGuild(), 9);
  for (int32_t type : {0, 2, 3}) {
    n.hnpc->type = skarda::NpcType(type);
    EXPECT_EQ(n.isFriend(), type == 2) << type;
  }
}

TEST_F(NpcRecord, TheFirstEditionHasFewerMonstersAndAnotherFriendType) {
  firstEdition();
  // A fresh script is bound after the edition changes. It needs no characters, because the record
  // below is built without an instance.
  gs = bind(game_kit::characterScript({}));
  // The assignment above destroyed the script the world was pointing at, so the new one is handed
  // over before any character is built.
  world.setScript(gs.get());
  struct Case {
    int32_t guild, type;
    bool monster, isFriend;
  };
  Npc n(world, size_t(-1), "");
  // Guild 36 is still a monster and 37 no longer is, while in the other edition 57 still counts.
  // Type 3 marks a friend here and type 2 does not, the reverse of the previous test.
  for (const Case& c : {Case{36, 3, true, true}, Case{37, 2, false, false}, Case{17, 0, true, false}}) {
    SCOPED_TRACE(c.guild);
    n.hnpc->guild = c.guild;
    n.hnpc->type  = skarda::NpcType(c.type);
    EXPECT_EQ(n.isMonster(), c.monster);
    EXPECT_EQ(n.isFriend(), c.isFriend);
  }
}

TEST_F(NpcRecord, RefusesTalkUntilTheTimeIsPast) {
  Npc n(world, size_t(-1), "");
  world.setTickCount(50);
  EXPECT_FALSE(n.isRefuseTalk());
  // Set at tick 50 for 100 ticks, the refusal ends at 150. That tick is still refused and 151 is
  // the first free one, so the end is inclusive.
  n.setRefuseTalk(100);
  world.setTickCount(150);
  EXPECT_TRUE(n.isRefuseTalk());
  world.setTickCount(151);
  EXPECT_FALSE(n.isRefuseTalk());
}

TEST_F(NpcRecord, AStrangerAsOtherInATalkIsLogged) {
  Npc n(world, size_t(-1), ""), stranger(world, size_t(-1), "");
  Npc hero(world, size_t(-1), "", NpcProcessPolicy::Player);
  struct Case {
    bool talking;
    Npc* other;
    bool logged;
  };
  // The error needs all three conditions at once: a talk is running, the other is not null, and
  // the other is not the player. Each remaining row breaks one of them.
  const Case cases[] = {{true, &stranger, true}, {true, &hero, false}, {true, nullptr, false}, {false, &stranger, false}};
  for (const Case& c : cases) {
    // A new capture for each row, so a message logged by one row cannot satisfy the next.
    game_kit::LogCapture log;
    // Talking is recognised by the running state's function being ZS_TALK; an empty function
    // stands for no state.
    n.aiState.funcIni = c.talking ? ScriptFn(sym("ZS_TALK")) : ScriptFn();
    n.setOther(c.other);
    // The text is matched as the code logs it, odd spelling included, so changing it there means
    // changing it here.
    EXPECT_EQ(log.has(Vantor::Log::Error, "unxepected perc acton"), c.logged);
    EXPECT_EQ(n.other(), c.other) << "stored in every case";
  }
}

TEST_F(NpcRecord, UndoingATransformationKeepsWhatWasLearnt) {
  Npc n(world, sym("NPC_KNIGHT"), "");
  // Without a backup the call leaves the record as it is, so callers need not check for a
  // transformation first.
  n.transformBack();
  EXPECT_EQ(n.hnpc->guild, 3) << "nothing to undo";

  n.setVisualBody(1, 2, 3, 4, "HUM_BODY", "HUM_HEAD");
  n.setTalentSkill(TALENT_1H, 2);
  n.invent.addItem(std::make_unique<Item>(world, sym("ITLSTORCHBURNING"), Item::T_Inventory));
  // Kept only to compare addresses later; it is never dereferenced, as the record it points to is
  // replaced on the way.
  const auto* own = n.hnpc.get();
  // Building the backup takes the body and the items out of n, so this has to follow the lines
  // that set them. The backup's script record still points to n as its owner.
  n.transformSpl  = std::make_unique<Npc::TransformBack>(n);
  EXPECT_TRUE(n.invent.isEmpty()) << "the items went into the backup";
  EXPECT_TRUE(n.body.empty());
  EXPECT_EQ(n.transformSpl->hnpc->user_ptr, &n);

  // The creature's body: another script record that earns experience.
  gs->initializeInstanceNpc(n.hnpc = std::make_shared<skarda::INpc>(), sym("NPC_WOLF"));
  // The creature gets values that differ from the knight's in every visual field, so a field that
  // transformBack forgets to restore shows up below.
  n.setVisualBody(9, 9, 9, 9, "WOLF", "");
  n.talentsSk[TALENT_1H] = 0;
  // Experience, its next threshold, learning points, level and the script variables are carried
  // over to the restored record; guild, looks and talents come from the backup.
  n.hnpc->exp = 500, n.hnpc->exp_next = 900, n.hnpc->lp = 4, n.hnpc->level = 8;
  n.hnpc->aivar[99] = 12;
  n.weaponSt        = WeaponState::Fist;

  n.transformBack();
  EXPECT_EQ(n.transformSpl, nullptr);
  EXPECT_NE(n.hnpc.get(), own) << "a copy of the record was kept";
  EXPECT_EQ(n.hnpc->guild, 3);
  EXPECT_EQ(n.hnpc->exp, 500);
  EXPECT_EQ(n.hnpc->exp_next, 900);
  EXPECT_EQ(n.hnpc->lp, 4);
  EXPECT_EQ(n.hnpc->level, 8);
  EXPECT_EQ(n.hnpc->aivar[99], 12);
  EXPECT_EQ(n.body, "HUM_BODY");
  EXPECT_EQ(n.head, "HUM_HEAD");
  // The four numbers given to setVisualBody land in exactly this order: 1 is the head, 2 the
  // teeth, 3 bdColor and 4 vColor.
  EXPECT_EQ((std::vector<int32_t>{n.vHead, n.vTeeth, n.bdColor, n.vColor}), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(n.talentSkill(TALENT_1H), 2);
  EXPECT_EQ(n.invent.size(), 1u);
  EXPECT_EQ(n.weaponState(), WeaponState::NoWeapon) << "the weapon is put away at once";
}

TEST_F(NpcRecord, SavesAndLoadsEveryField) {
  // Both characters are added to the world, because references between them are checked after the
  // load by comparing with the world's own object.
  Npc& other = *world.addNpc(sym("NPC_WOLF"), Vantor::Vec3{});
  Npc& n     = *world.addNpc(sym("NPC_KNIGHT"), Vantor::Vec3{});
  // From here on fields get values unlike their construction values, so one that save or load
  // leaves out comes back as a default and fails its check.
  n.setPosition(5, 6, 7);
  n.angle = 33;
  n.setVisualBody(1, 2, 3, 4, "BODY", "HEAD");
  n.bdFatness = 0.25f;
  n.sz[1]     = 2;
  n.wlkMode   = WalkBit(WM_Walk | WM_Water);
  n.trGuild   = 12;
  n.setTalentSkill(TALENT_BOW, 2);
  n.setTalentValue(TALENT_E, 40);
  n.permAttitude = ATT_FRIENDLY, n.tmpAttitude = ATT_ANGRY;
  n.perception[PERC_ASSESSTALK].func = ScriptFn(sym("ZS_STAND"));
  n.lastHitType = 'W', n.lastHitSpell = 3, n.currentSpellCast = 6;
  n.castLevel = Npc::CS_Invest_2, n.castNextTime = 77, n.manaInvested = 8, n.aiExpectedInvest = 4, n.spellInfo = 5;
  n.waitTime = 11, n.outWaitTime = 12, n.aiPolicy = NpcProcessPolicy::AiFar;
  n.aiState.funcIni = ScriptFn(sym("ZS_STAND"));
  n.aiState.eTime = 1234, n.aiState.started = true, n.aiState.hint = "ZS_STAND";
  // Two routine forms are covered: one with a point the world can find, and one with no point that
  // carries just the name.
  n.routines.push_back({100, 200, ScriptFn(sym("ZS_STAND")), world.findPoint("WP_ROUTINE"), ""});
  n.routines.push_back({300, 400, ScriptFn(), nullptr, "WP_ELSEWHERE"});
  n.currentOther = n.currentTarget = &other;
  n.currentLookAt = world.findPoint("WP_ROUTINE");
  n.go2.flag = Npc::GT_Point, n.go2.pos = {1, 2, 3};
  n.lastEventTime = 99, n.angleY = 15, n.runAng = 2, n.invTorch = true;
  n.toggleTorch();
  // Done last, since the backup empties n.body. After loading, the body is therefore expected in
  // the backup and not in the record itself.
  n.transformSpl = std::make_unique<Npc::TransformBack>(n);

  // The entry is written under the character's own id in the world instead of the default 4, and
  // loaded is given the same id.
  const size_t id = world.npcId(&n);
  auto back       = loaded(saved(n, id), Serialize::Current, id);
  Npc& b          = *back;
  EXPECT_EQ(b.instanceSymbol(), sym("NPC_KNIGHT"));
  EXPECT_EQ(b.hnpc->user_ptr, &b);
  EXPECT_EQ(gs->findSymbol(sym("NPC_KNIGHT"))->get_instance(), b.hnpc) << "the script sees the loaded record";
  EXPECT_EQ(b.position(), (Vantor::Vec3{5, 6, 7}));
  EXPECT_EQ(b.angle, 33);
  EXPECT_TRUE(b.body.empty()) << "taken into the backup";
  ASSERT_NE(b.transformSpl, nullptr);
  EXPECT_EQ(b.transformSpl->body, "BODY");
  EXPECT_EQ(b.transformSpl->vColor, 4);
  EXPECT_EQ(b.transformSpl->hnpc->user_ptr, &b);
  EXPECT_EQ(b.bdFatness, 0.25f);
  EXPECT_EQ(b.sz[1], 2.f);
  EXPECT_EQ(b.wlkMode, WalkBit(WM_Walk | WM_Water));
  EXPECT_EQ(b.trGuild, 12);
  EXPECT_EQ(b.talentSkill(TALENT_BOW), 2);
  EXPECT_EQ(b.talentValue(TALENT_E), 40);
  EXPECT_EQ(b.permAttitude, ATT_FRIENDLY);
  EXPECT_EQ(b.tmpAttitude, ATT_ANGRY);
  EXPECT_EQ(b.perceptionTime, 5000u);
  EXPECT_EQ(b.perception[PERC_ASSESSTALK].func, ScriptFn(sym("ZS_STAND")));
  EXPECT_EQ(b.lastHitType, 'W');
  EXPECT_EQ(b.lastHitSpell, 3);
  EXPECT_EQ(b.currentSpellCast, 6u);
  EXPECT_EQ(b.castLevel, Npc::CS_Invest_2);
  EXPECT_EQ(b.castNextTime, 77u);
  EXPECT_EQ(b.manaInvested, 8);
  EXPECT_EQ(b.aiExpectedInvest, 4);
  EXPECT_EQ(b.spellInfo, 5);
  EXPECT_EQ(b.waitTime, 11u);
  EXPECT_EQ(b.outWaitTime, 12u);
  EXPECT_EQ(b.aiPolicy, NpcProcessPolicy::AiFar);
  EXPECT_EQ(b.aiState.funcIni, ScriptFn(sym("ZS_STAND")));
  EXPECT_EQ(b.aiState.eTime, 1234);
  EXPECT_TRUE(b.aiState.started);
  EXPECT_EQ(b.aiState.hint, "") << "the hint is not saved";
  ASSERT_EQ(b.routines.size(), 2u);
  EXPECT_EQ(b.routines[0].point, world.findPoint("WP_ROUTINE"));
  EXPECT_EQ(b.routines[0].end, 200);
  EXPECT_EQ(b.routines[1].wayPointName(), "WP_ELSEWHERE");
  EXPECT_EQ(b.currentOther, &other);
  EXPECT_EQ(b.currentTarget, &other);
  // Never set above, so this also shows that an absent reference loads as null and not as some
  // character.
  EXPECT_EQ(b.currentVictim, nullptr);
  EXPECT_EQ(b.currentLookAt, world.findPoint("WP_ROUTINE"));
  EXPECT_EQ(b.go2.flag, Npc::GT_Point);
  EXPECT_EQ(b.go2.pos, (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(b.lastEventTime, 99u);
  EXPECT_EQ(b.angleY, 15);
  EXPECT_EQ(b.runAng, 2);
  EXPECT_TRUE(b.invTorch);
  EXPECT_TRUE(b.isUsingTorch()) << "the torch in hand is lit again";
  EXPECT_EQ(b.durtyTranform, 0) << "the animation was refreshed at once";
}

TEST_F(NpcRecord, ASpellAboveTheWrittenRangeIsSavedAsNone) {
  Npc n(world, size_t(-1), "");
  // 4294967294 is the highest number that survives. 4294967295 is itself the mark for none, and
  // 2^40 has to become that mark too: cut to its low 32 bits it would return as spell 0.
  for (uint64_t spell : {uint64_t(4294967294u), uint64_t(4294967295u), uint64_t(1) << 40}) {
    n.currentSpellCast = spell;
    const uint64_t expected = spell == 4294967294u ? spell : uint64_t(-1);
    EXPECT_EQ(loaded(saved(n))->currentSpellCast, expected) << spell;
  }
}

TEST_F(NpcRecord, VersionsGateTheirFields) {
  struct Case {
    uint16_t version;
    float angle;
    int32_t mana, expected;
    const char* fallback;
    bool torch;
  };
  // Mana, expected investment and the fallback name are absent at 44 and present at 54; where
  // absent, the construction values 0, 1 and an empty name remain. The same recipe gives heading
  // 30 up to 54 and 120 at 55, a difference of 90.
  const Case cases[] = {
      {37, 30, 0, 1, "", true},
      {44, 30, 0, 1, "", true},
      {54, 30, 7, 9, "WP_GONE", true},
      {55, 120, 7, 9, "WP_GONE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    game_kit::NpcDataRecipe recipe;
    recipe.symbol      = uint32_t(sym("NPC_KNIGHT"));
    recipe.routineFunc = uint32_t(sym("ZS_STAND"));
    // The world has no such point, so the routine cannot resolve it and the fallback name is what
    // is left to check.
    recipe.routinePoint = "WP_NOT_HERE";
    auto n = loaded(handBuilt(recipe, c.version), c.version);
    EXPECT_EQ(n->angle, c.angle) << "headings were stored turned up to 54";
    EXPECT_EQ(n->manaInvested, c.mana);
    EXPECT_EQ(n->aiExpectedInvest, c.expected);
    ASSERT_EQ(n->routines.size(), 1u);
    EXPECT_EQ(n->routines[0].fallbackName, c.fallback);
    EXPECT_EQ(n->routines[0].callback, ScriptFn(sym("ZS_STAND")));
    EXPECT_EQ(n->invTorch, c.torch);
    EXPECT_EQ(n->hnpc->guild, 0) << "the record's values, not the constructor's";
    EXPECT_EQ(n->body, "HUM_BODY_NAKED0");
    EXPECT_EQ(n->vColor, 4);
    EXPECT_EQ(n->bdColor, 3);
    EXPECT_EQ(n->talentSkill(TALENT_1H), 2);
    EXPECT_EQ(n->position(), (Vantor::Vec3{10, 20, 30}));
  }
  // Before 37 the torch bytes did not exist: a 36 record read as 37 would run short.
  game_kit::NpcDataRecipe recipe;
  // The rows above all expect a lit flag, so a zero byte is needed to show that the flag is read
  // and not simply set.
  recipe.invTorch = 0;
  EXPECT_FALSE(loaded(handBuilt(recipe, 37), 37)->invTorch);
}

TEST_F(NpcRecord, ASavedTransformationRebuildsItsBackup) {
  // One version before and one after the fields that the version test shows appearing between 44
  // and 54, since the backup sits in the middle of the record and must be read to its exact end in
  // both.
  for (uint16_t version : {uint16_t(44), uint16_t(55)}) {
    SCOPED_TRACE(version);
    game_kit::NpcDataRecipe recipe;
    recipe.symbol      = uint32_t(sym("NPC_KNIGHT"));
    recipe.transformed = true;
    recipe.skeleton    = "NO_SUCH_MODEL.MDH";
    auto n           = loaded(handBuilt(recipe, version), version);
    ASSERT_NE(n->transformSpl, nullptr);
    EXPECT_EQ(n->transformSpl->skeleton, nullptr) << "a name no model has leaves it without a skeleton";
    EXPECT_EQ(n->transformSpl->hnpc->user_ptr, n.get());
    // The backup keeps its numbers as vHead, vTeeth, vColor, bdColor, unlike the record's own.
    EXPECT_EQ(n->transformSpl->vColor, 3);
    EXPECT_EQ(n->transformSpl->bdColor, 4);
    EXPECT_EQ(n->transformSpl->body, "HUM_BODY_NAKED0");
    EXPECT_EQ(n->routines.size(), 1u) << "the fields after the backup are in their place";
    EXPECT_EQ(n->position(), (Vantor::Vec3{10, 20, 30}));
    // A backup rebuilt from an archive has to be as usable as one made in play: undoing it hands
    // the body back to the record.
    n->transformBack();
    EXPECT_EQ(n->transformSpl, nullptr);
    EXPECT_EQ(n->body, "HUM_BODY_NAKED0");
  }
}

TEST_F(NpcRecord, WhatLoadsSavesAndLoadsBackToTheSameBytes) {
  // Collects an entry's bytes by reading until the read throws. The last element is always a spare
  // slot for the next byte: for a 3-byte entry the vector grows to 4, the fourth read throws, and
  // popping the spare leaves 3.
  const auto dataOf = [](const std::vector<uint8_t>& zip) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    std::vector<uint8_t> out(1);
    if (!fin.setEntry("worlds/NPCWORLD.ZEN/npc/4/data")) return std::vector<uint8_t>();
    for (;;) {
      try {
        fin.readBytes(&out.back(), 1);
      } catch (const std::exception&) {
        out.pop_back();
        return out;
      }
      out.push_back(0);
    }
  };
  for (uint16_t version : {uint16_t(37), uint16_t(44), uint16_t(54), uint16_t(55)}) {
    SCOPED_TRACE(version);
    game_kit::NpcDataRecipe recipe;
    recipe.symbol      = uint32_t(sym("NPC_KNIGHT"));
    recipe.routineFunc = uint32_t(sym("ZS_STAND"));
    // The first pass turns an old record into the current layout, so its bytes cannot be compared
    // with the input. The second pass starts from the current layout and has to reproduce it.
    const auto once  = saved(*loaded(handBuilt(recipe, version), version));
    const auto twice = saved(*loaded(once));
    // A missing entry also yields an empty vector, and two of those would compare equal; this
    // check rules that out.
    EXPECT_FALSE(dataOf(once).empty());
    EXPECT_EQ(dataOf(once), dataOf(twice));
  }
}

TEST_F(NpcRecord, ValuesOutsideTheirRangesReadAsTheConstructionValues) {
  struct Case {
    const char* what;
    // Plain function pointers, so the lambdas in the table cannot capture anything; each edit
    // changes a single field of an otherwise default recipe.
    void (*edit)(game_kit::NpcDataRecipe&);
    void (*check)(const Npc&);
  };
  // Most fields are tried on both sides of a border: policy 3 is kept and 4 falls back. Walk bits
  // 0x21 contain one outside 0x1F and the whole value is dropped, since masking would leave 1
  // instead of WM_Run. Cast levels 1 and 63 are accepted, 2 and 64 read as no cast.
  const Case cases[] = {
      {"policy", [](auto& s) { s.policy = 4; }, [](const Npc& n) { EXPECT_EQ(n.aiPolicy, NpcProcessPolicy::AiNormal); }},
      {"last policy", [](auto& s) { s.policy = 3; }, [](const Npc& n) { EXPECT_EQ(n.aiPolicy, NpcProcessPolicy::AiFar2); }},
      {"walk bits", [](auto& s) { s.walk = 0x21; }, [](const Npc& n) { EXPECT_EQ(n.wlkMode, WM_Run); }},
      {"known walk bits", [](auto& s) { s.walk = 0x1F; }, [](const Npc& n) { EXPECT_EQ(n.wlkMode, 0x1F); }},
      {"cast level", [](auto& s) { s.castLevel = 2; }, [](const Npc& n) { EXPECT_EQ(n.castLevel, Npc::CS_NoCast); }},
      {"cast level 64", [](auto& s) { s.castLevel = 64; }, [](const Npc& n) { EXPECT_EQ(n.castLevel, Npc::CS_NoCast); }},
      {"cast level 1", [](auto& s) { s.castLevel = 1; }, [](const Npc& n) { EXPECT_EQ(n.castLevel, Npc::CS_Finalize); }},
      {"cast level 63", [](auto& s) { s.castLevel = 63; }, [](const Npc& n) { EXPECT_EQ(n.castLevel, Npc::CS_Emit_Last); }},
      {"perception handler", [](auto& s) { s.percFunc = 100000; },
       [](const Npc& n) { EXPECT_FALSE(n.perception[PERC_ASSESSTALK].func.isValid()); }},
      {"state function", [](auto& s) { s.stateFunc = 0xFFFFFF; }, [](const Npc& n) { EXPECT_FALSE(n.aiState.funcIni.isValid()); }},
      {"routine function", [](auto& s) { s.routineFunc = 0xFFFFFF; },
       [](const Npc& n) { EXPECT_FALSE(n.routines.at(0).callback.isValid()); }},
      {"enemy walk", [](auto& s) { s.goFlag = Npc::GT_Enemy; }, [](const Npc& n) { EXPECT_TRUE(n.go2.empty()); }},
      {"fight walk", [](auto& s) { s.goFlag = Npc::GT_EnemyG; }, [](const Npc& n) { EXPECT_TRUE(n.go2.empty()); }},
      {"unknown walk", [](auto& s) { s.goFlag = 8; }, [](const Npc& n) { EXPECT_TRUE(n.go2.empty()); }},
      {"point walk", [](auto& s) { s.goFlag = Npc::GT_Point; }, [](const Npc& n) { EXPECT_EQ(n.go2.flag, Npc::GT_Point); }},
      {"gone character", [](auto& s) { s.other = 999; }, [](const Npc& n) { EXPECT_EQ(n.currentOther, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game_kit::NpcDataRecipe recipe;
    c.edit(recipe);
    // The loaded record is a temporary that lives until the end of this statement, long enough for
    // check but not for keeping a reference.
    c.check(*loaded(handBuilt(recipe, Serialize::Current)));
  }
}

TEST_F(NpcRecord, ABrokenRecordFailsAsAShortRead) {
  game_kit::NpcDataRecipe recipe;
  const auto whole = handBuilt(recipe, Serialize::Current);
  // Claims 1073741824 routines. The read has to stop at the end of the entry with a runtime_error;
  // reserving memory for the count first could fail with bad_alloc, which is a different type and
  // would fail this check.
  recipe.routineCount = 0x40000000;
  EXPECT_THROW(loaded(handBuilt(recipe, Serialize::Current)), std::runtime_error) << "a huge count sizes nothing";
  // A record cut short anywhere: the entry ends, the read fails.
  auto cut = [&](size_t keep) {
    return SavesKit::writeArchive([&](Serialize& s) {
      // The world name is written out because this serializer is given no context to take it from.
      s.setEntry("worlds/", "NPCWORLD.ZEN", "/npc/", size_t(4), "/data");
      std::vector<uint8_t> body;
      Vantor::MemReader in(whole);
      Serialize fin(in);
      fin.setEntry("worlds/", "NPCWORLD.ZEN", "/npc/", size_t(4), "/data");
      uint8_t ch = 0;
      // keep has to be smaller than the entry, otherwise this copy would throw by itself and the
      // test would pass without load being reached.
      for (size_t i = 0; i < keep; ++i) {
        fin.readBytes(&ch, 1);
        body.push_back(ch);
      }
      s.writeBytes(body.data(), body.size());
    });
  };
  for (size_t keep : {size_t(3), size_t(200), size_t(700)}) EXPECT_THROW(loaded(cut(keep)), std::runtime_error) << keep;
}

TEST_F(NpcRecord, DamagedRecordsLoadOrFailAndThenSaveStably) {
  game_kit::NpcDataRecipe recipe;
  recipe.symbol      = uint32_t(sym("NPC_KNIGHT"));
  recipe.routineFunc = uint32_t(sym("ZS_STAND"));
  std::vector<uint8_t> body;
  {
    // Takes the raw data bytes out of an intact record, so that single bytes can be overwritten
    // below without touching the archive around them.
    const auto zip = handBuilt(recipe, Serialize::Current);
    Vantor::MemReader in(zip);
    Serialize fin(in);
    ASSERT_TRUE(fin.setEntry("worlds/NPCWORLD.ZEN/npc/4/data"));
    uint8_t c = 0;
    try {
      for (;;) {
        fin.readBytes(&c, 1);
        body.push_back(c);
      }
    } catch (const std::exception&) {
    }
  }
  // The loop above ends on any exception, so an early failure would leave little or nothing to
  // damage; this stops the test in that case.
  ASSERT_GT(body.size(), 1000u);
  const auto dataEntry = [](const std::vector<uint8_t>& zip) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    std::vector<uint8_t> out;
    if (!fin.setEntry("worlds/NPCWORLD.ZEN/npc/4/data")) return out;
    uint8_t c = 0;
    try {
      for (;;) {
        fin.readBytes(&c, 1);
        out.push_back(c);
      }
    } catch (const std::exception&) {
    }
    return out;
  };
  size_t loadedCount = 0;
  // Every fifth byte is overwritten with two values in turn, so a 1000-byte record gives 400
  // damaged ones.
  for (size_t at = 0; at < body.size(); at += 5) {
    for (uint8_t v : {uint8_t(0xFF), uint8_t(0x7F)}) {
      auto damaged = body;
      damaged[at]  = v;
      const auto zip = SavesKit::writeArchive([&](Serialize& s) {
        s.setEntry("worlds/NPCWORLD.ZEN/npc/4/data");
        s.writeBytes(damaged.data(), damaged.size());
      });
      std::unique_ptr<Npc> n;
      try {
        n = loaded(zip);
      } catch (const std::exception&) {
        // Refusing a damaged record with an exception is an accepted outcome; only those that load
        // go on to the save check.
        continue;
      }
      ++loadedCount;
      const auto once = saved(*n);
      // Whatever the damage turned into, the first save has to settle it: loading that save and
      // saving again must give identical bytes.
      EXPECT_EQ(dataEntry(once), dataEntry(saved(*loaded(once)))) << "byte " << at << " = " << int(v);
    }
  }
  // If every damaged record were refused, the comparison above would never run and the test would
  // prove nothing.
  EXPECT_GT(loadedCount, 0u);
}

TEST_F(NpcRecord, AnEmptyInventoryWritesAnEmptyEntry) {
  Npc n(world, size_t(-1), "");
  const auto zip = saved(n);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&world);
  EXPECT_TRUE(fin.setEntry("worlds/NPCWORLD.ZEN/npc/4/data"));
  // setEntry answers false for an entry without content, so an empty inventory looks to the caller
  // the same as one with nothing to read.
  EXPECT_FALSE(fin.setEntry("worlds/NPCWORLD.ZEN/npc/4/inventory")) << "selected, left empty";
  EXPECT_TRUE(loaded(zip)->invent.isEmpty());
  {
    // Loaded over a character that holds an item, the empty entry empties it.
    Npc holder(world, size_t(-1), "");
    holder.invent.addItem(std::make_unique<Item>(world, sym("ITLSTORCHBURNING"), Item::T_Inventory));
    Vantor::MemReader again(zip);
    Serialize f(again);
    f.setContext(&world);
    // Loads into a record already in use instead of a fresh one, so leftovers from before the load
    // would be visible.
    holder.load(f, 4, "/npc/");
    EXPECT_TRUE(holder.invent.isEmpty());
  }

  // Items go in; the record with id all ones always writes its inventory.
  n.invent.addItem(std::make_unique<Item>(world, sym("ITLSTORCHBURNING"), Item::T_Inventory));
  EXPECT_EQ(loaded(saved(n))->invent.size(), 1u);
  Npc empty(world, size_t(-1), "");
  const auto all = saved(empty, size_t(-1));
  Vantor::MemReader in2(all);
  Serialize fin2(in2);
  fin2.setContext(&world);
  // The opposite of the result for id 4 above: under this id even an empty inventory leaves
  // content in its entry, so the selection succeeds.
  EXPECT_TRUE(fin2.setEntry("worlds/NPCWORLD.ZEN/npc/", size_t(-1), "/inventory"));
}

TEST_F(NpcRecord, PostValidateForgetsAnObjectThatDoesNotListTheCharacter) {
  Npc n(world, size_t(-1), "");
  Interactive bench, door;
  // Goes through the setter, which also enters the character in the bench's own list; that entry
  // is why postValidate keeps the pointer.
  n.setInteraction(&bench);
  n.postValidate();
  EXPECT_EQ(n.currentInteract, &bench);
  // Assigns the field directly, so the door knows nothing of the character. Validation finds the
  // link one-sided and clears it.
  n.currentInteract = &door;
  n.postValidate();
  EXPECT_EQ(n.currentInteract, nullptr);
}

}  // namespace
