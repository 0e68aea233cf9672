/*
 * Tests how an Animation set is built from a model script and its MAN files, and how sequences are
 * then found. The helpers make script entries with fixed values that the tests look for again in
 * the finished sequences, and addMans supplies the matching files in memory. A test that checks
 * messages creates its LogCapture before the action that logs, which for most is the set's
 * constructor.
 */
#include "animfixtures.h"

#include "graphics/mesh/animation.h"

#include <game_kit/logcapture.h>
#include <game_kit/memoryvfs.h>
#include <skarda/errors.h>
#include <skarda/stream.h>
#include <skarda_kit/mds_writer.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using skarda::MdsEventType;
using Mode = Vantor::Log::Mode;

// The last frame 9 matches the ten-frame files of addMans. A next equal to the name makes a loop.
skarda::MdsAnimation ani(std::string name, std::string next = "", skarda::AnimationFlags flags = {}) {
  skarda::MdsAnimation a;
  a.name       = std::move(name);
  a.next       = std::move(next);
  a.flags      = flags;
  a.last_frame = 9;
  return a;
}

// The layer, blend time and next are the values the Combinations test expects back: 0.2 s becomes
// 200 ms and "s_Aim" becomes "S_AIM".
skarda::MdsAnimationCombine comb(std::string name, std::string model, int32_t lastFrame) {
  skarda::MdsAnimationCombine c;
  c.name       = std::move(name);
  c.model      = std::move(model);
  c.last_frame = lastFrame;
  c.layer      = 3;
  c.blend_in   = 0.2f;
  c.next       = "s_Aim";
  return c;
}

// The Aliases test finds layer 4 unchanged and the blend time of 0.3 s as 300 ms.
skarda::MdsAnimationAlias alias(std::string name, std::string target, bool backward = false) {
  skarda::MdsAnimationAlias a;
  a.name      = std::move(name);
  a.alias     = std::move(target);
  a.layer     = 4;
  a.blend_out = 0.3f;
  a.direction = backward ? skarda::AnimationDirection::BACKWARD : skarda::AnimationDirection::FORWARD;
  return a;
}

// A MAN file for every animation entry of the script, named as the MAN file declares it: the
// entry's name in upper case (so "s_Run" gets "S_RUN").
void addMans(game_kit::MemoryVfs& files, const skarda::ModelScript& script,
             const std::string& model = "HUM") {
  for (const auto& a : script.animations) {
    std::string upper = a.name;
    // The cast matters because toupper is undefined for negative values, which a byte beyond ASCII
    // can be in a signed char.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // The file name keeps the script's spelling while the name inside is upper case, so the two
    // differ for an entry such as "s_Run".
    files.add(model + "-" + a.name + ".MAN", animfix::man(upper, 10));
  }
}

TEST(AnimationSetTest, LooksUpByExactName) {
  skarda::ModelScript p;
  p.animations = {ani("S_RUN", "S_RUN"), ani("S_WALK", "S_WALK"), ani("t_Run_2_Walk", "S_WALK")};
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());

  ASSERT_EQ(set.all().size(), 3u);
  const auto* run = set.sequence("S_RUN");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->name, "S_RUN");
  // Neither other case nor a shortened name matches, so callers must pass the upper-case name in
  // full.
  EXPECT_EQ(set.sequence("s_run"), nullptr);
  EXPECT_EQ(set.sequence("S_RU"), nullptr);
  EXPECT_EQ(set.sequence(""), nullptr);
  // Misses leave the cache alone; alternating hits keep finding the right one.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set.sequence("S_WALK")->name, "S_WALK");
    EXPECT_EQ(set.sequence("S_RUN"), run);
    EXPECT_EQ(set.sequence("S_RUNX"), nullptr);
    EXPECT_EQ(set.sequence("S_RUN"), run);
  }
  // sequenceAsc takes the script's own spelling and sequence the upper-case name from the MAN
  // file; both lead to the same entry, but the spellings are not interchangeable.
  EXPECT_EQ(set.sequenceAsc("t_Run_2_Walk"), set.sequence("T_RUN_2_WALK"));
  EXPECT_EQ(set.sequenceAsc("T_RUN_2_WALK"), nullptr);

  for (const auto& s : set.all()) EXPECT_EQ(s.owner, &set);
  EXPECT_EQ(run->animCls, Animation::Loop);
  // A loop follows itself, so nextPtr points back at the same entry.
  EXPECT_EQ(run->nextPtr, run);
  const auto* t = set.sequence("T_RUN_2_WALK");
  EXPECT_EQ(t->animCls, Animation::Transition);
  EXPECT_EQ(t->nextPtr, set.sequence("S_WALK"));
}

// Two threads query one const set without a lock. Lookups go through a cache, so a hit from one
// thread must not give the other a wrong sequence.
TEST(AnimationSetTest, ConcurrentLookups) {
  skarda::ModelScript p;
  for (int i = 0; i < 40; ++i) p.animations.push_back(ani("S_A" + std::to_string(i)));
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());

  auto lookups = [&set](int from, bool& ok) {
    for (int round = 0; round < 2000; ++round) {
      // The start offsets keep the threads on different names: from 17, round 30 asks for (17 +
      // 30) % 40, which is "S_A7".
      const std::string name = "S_A" + std::to_string((from + round) % 40);
      const auto* s          = set.sequence(name);
      if (s == nullptr || s->name != name) ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  // std::thread copies its arguments, so std::ref is needed for the result to reach the flag. Each
  // thread has its own flag, read only after the joins.
  std::thread a(lookups, 0, std::ref(ok1));
  std::thread b(lookups, 17, std::ref(ok2));
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST(AnimationSetTest, MissingManFile) {
  skarda::ModelScript p;
  p.animations        = {ani("s_Run"), ani("S_WALK")};
  p.animations[0].sfx = {{2, "STEP", 100, false}};
  game_kit::MemoryVfs files;
  // The set is built for "Hum" yet finds this file, so the lookup ignores case, while the error
  // message keeps the spelling it was given.
  files.add("HUM-S_WALK.MAN", animfix::man("S_WALK", 10));

  game_kit::LogCapture log;
  const Animation set(p, "Hum", files.vfs());
  int errors = 0;
  for (const auto& l : log.lines())
    if (l.mode == Mode::Error) ++errors;
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(log.has(Mode::Error, "unable to load animation sequence: \"Hum-s_Run.MAN\""));

  ASSERT_EQ(set.all().size(), 2u);
  ASSERT_NE(set.sequence("S_WALK"), nullptr);
  EXPECT_EQ(set.sequence("S_WALK")->data->numFrames, 10u);
  // The set is sorted by name, and the entry without a file has an empty name, so it comes first.
  const auto& missing = set.all()[0];
  EXPECT_TRUE(missing.name.empty());
  ASSERT_NE(missing.data, nullptr);
  EXPECT_EQ(missing.data->fpsRate, 60.f);
  EXPECT_EQ(missing.data->numFrames, 0u);
  // The sound came from the script, so it survives even though the MAN file is missing. Frame rate
  // 60 and zero frames are the defaults of the block.
  EXPECT_EQ(missing.data->sfx.size(), 1u);
}

// Script events end up in the sequence's data block. Ground sounds arrive as gfx, and the hit end
// at frame 5 is stored as the time 500.
TEST(AnimationSetTest, EventListsMoveIntoTheBlock) {
  skarda::ModelScript p;
  auto a       = ani("S_RUN");
  a.sfx        = {{1, "A", 100, false}};
  a.sfx_ground = {{2, "B", 100, false}};
  a.events     = {animfix::tag(MdsEventType::HIT_END, 0, {5})};
  a.morph      = {{3, "M", "N"}};
  skarda::MdsParticleEffect start;
  start.frame  = 10;
  start.index  = 1;
  start.name   = "FIRE";
  a.pfx        = {start};
  // Starts and stops are merged into one list ordered by frame. The stop at 5 comes first; at
  // frame 10 the start precedes the stop, although both share a frame.
  a.pfx_stop   = {{10, 1}, {5, 2}};
  p.animations = {a};
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());

  const auto& d = *set.sequence("S_RUN")->data;
  EXPECT_EQ(d.sfx.size(), 1u);
  EXPECT_EQ(d.gfx.size(), 1u);
  EXPECT_EQ(d.mmStartAni.size(), 1u);
  EXPECT_EQ(d.defHitEnd, std::vector<uint64_t>{500});
  ASSERT_EQ(d.pfx.size(), 3u);
  EXPECT_EQ(d.pfx[0].frame, 5);
  EXPECT_TRUE(d.pfx[0].pfxStop);
  EXPECT_EQ(d.pfx[1].frame, 10);
  EXPECT_FALSE(d.pfx[1].pfxStop);
  EXPECT_EQ(d.pfx[1].name, "FIRE");
  EXPECT_EQ(d.pfx[2].frame, 10);
  EXPECT_TRUE(d.pfx[2].pfxStop);
  EXPECT_TRUE(d.pfx[2].name.empty());
}

TEST(AnimationSetTest, Combinations) {
  skarda::ModelScript p;
  // The gaps in the numbering are deliberate: 1, 2, 5 and 9 exist, so the table of nine must have
  // both filled and null slots.
  p.animations   = {ani("s_Aim1"), ani("s_Aim2"), ani("s_Aim5"), ani("s_Aim9")};
  p.combinations = {comb("C_AIM", "s_Aim", 9), comb("C_AIM1", "s_Aim", 0), comb("C_NONE", "s_Gone", 3)};
  // Named after the combinations' base name: replays the last of them without its table.
  p.aliases = {alias("T_AIM_BACK", "s_Aim", true)};
  game_kit::MemoryVfs files;
  addMans(files, p);

  game_kit::LogCapture log;
  const Animation set(p, "HUM", files.vfs());
  EXPECT_TRUE(log.has(Mode::Debug, "comb not found: C_NONE -> s_Gone(s_Gone2)"));
  EXPECT_EQ(set.sequence("C_NONE"), nullptr);

  const auto* c = set.sequence("C_AIM");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->askName, "s_Aim");
  EXPECT_EQ(c->layer, 3u);
  EXPECT_EQ(c->blendIn, 200u);
  EXPECT_EQ(c->next, "S_AIM");
  EXPECT_EQ(c->animCls, Animation::Transition);
  // A combination borrows the data of its middle animation. The expected numbers fit 1 + (last -
  // 1) / 2 in integer division: 9 gives 5, 3 gives the missing "s_Gone2" in the message above, and
  // 0 gives 1.
  EXPECT_EQ(c->data, set.sequence("S_AIM5")->data);
  ASSERT_EQ(c->comb.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    // Slot i stands for the animation numbered i + 1, so slot 4 holds "s_Aim5" and slot 2 is null.
    const auto* want = set.sequenceAsc("s_Aim" + std::to_string(i + 1));
    EXPECT_EQ(c->comb[i], want) << i;
    EXPECT_EQ(want != nullptr, i == 0 || i == 1 || i == 4 || i == 8) << i;
  }

  const auto* back = set.sequence("T_AIM_BACK");
  ASSERT_NE(back, nullptr);
  // C_AIM1 is the later of the two combinations over "s_Aim", so the alias gets the data of S_AIM1
  // and not that of S_AIM5.
  EXPECT_EQ(back->data, set.sequence("S_AIM1")->data);
  EXPECT_TRUE(back->comb.empty());
  EXPECT_TRUE(back->reverse);

  const auto* one = set.sequence("C_AIM1");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->data, set.sequence("S_AIM1")->data);
  EXPECT_TRUE(one->comb.empty());
}

// A last frame outside the usual range must not decide the table size: -1 gives an empty table and
// 100000 stops at 255 slots. The data is still chosen from the full number, with 100000 leading to
// "B50000" and -1 to "B0".
TEST(AnimationSetTest, CombinationTableIsBounded) {
  skarda::ModelScript p;
  p.animations   = {ani("B0"), ani("B50000")};
  p.combinations = {comb("C_NEG", "B", -1), comb("C_HUGE", "B", 100000)};
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());
  ASSERT_NE(set.sequence("C_NEG"), nullptr);
  EXPECT_TRUE(set.sequence("C_NEG")->comb.empty());
  ASSERT_NE(set.sequence("C_HUGE"), nullptr);
  EXPECT_EQ(set.sequence("C_HUGE")->comb.size(), 255u);
  EXPECT_EQ(set.sequence("C_HUGE")->data, set.sequence("B50000")->data);
}

TEST(AnimationSetTest, Aliases) {
  skarda::ModelScript p;
  p.animations      = {ani("t_Stand_2_Sit", "S_SIT")};
  // T_AGAIN names another alias and T_NOWHERE names nothing that exists. Neither resolves, so the
  // set holds only the animation and its first alias.
  p.aliases         = {alias("t_Sit_2_Stand", "t_Stand_2_Sit", true), alias("T_AGAIN", "t_Sit_2_Stand"),
                       alias("T_NOWHERE", "t_Nothing")};
  p.aliases[0].next = "s_Stand";
  game_kit::MemoryVfs files;
  addMans(files, p);

  game_kit::LogCapture log;
  const Animation set(p, "HUM", files.vfs());
  EXPECT_TRUE(log.has(Mode::Debug, "alias not found: T_AGAIN -> t_Sit_2_Stand"));
  EXPECT_TRUE(log.has(Mode::Debug, "alias not found: T_NOWHERE -> t_Nothing"));
  EXPECT_EQ(set.all().size(), 2u);

  const auto* target = set.sequence("T_STAND_2_SIT");
  const auto* back   = set.sequence("T_SIT_2_STAND");
  ASSERT_NE(target, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(target->reverse);
  EXPECT_TRUE(back->reverse);
  // The alias shares the target's data block; direction, layer, blend time and next are its own,
  // so playing it backward leaves the target as it was.
  EXPECT_EQ(back->data, target->data);
  EXPECT_TRUE(back->askName.empty());
  EXPECT_EQ(back->layer, 4u);
  EXPECT_EQ(back->blendOut, 300u);
  EXPECT_EQ(back->next, "S_STAND");
}

// Gathers the rules applied to names and successors once the entries are loaded: loops, attacks,
// weapon transitions, short names, upper-casing and sorting.
TEST(AnimationSetTest, IndexRules) {
  skarda::ModelScript p;
  p.animations = {ani("s_Run", "s_Run"), ani("S_FISTATTACK", "S_FISTATTACK"), ani("T_1HRUN_2_1H", "S_1HRUN"),
                  ani("T_FISTRUN_2_FIST", "S_FISTRUN"), ani("T_S_TURN", "T_S_TURN")};
  // Named by the script, not by a MAN file, so the set's own upper-casing shows.
  p.aliases              = {alias("s_\xc3\xa4x", "s_Run")};
  p.animations[1].events = {animfix::tag(MdsEventType::COMBO_WINDOW, 0, {2, 4})};
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());

  const auto* run = set.sequence("S_RUN");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->askName, "s_Run");
  EXPECT_EQ(run->next, "S_RUN");
  EXPECT_EQ(run->animCls, Animation::Loop);
  ASSERT_NE(run->shortName, nullptr);
  // The short name is the part after "S_".
  EXPECT_STREQ(run->shortName, "RUN");

  const auto* attack = set.sequence("S_FISTATTACK");
  // It names itself as next just as S_RUN does, but has a combo window. It ends up as a transition
  // without a successor.
  EXPECT_EQ(attack->animCls, Animation::Transition);
  EXPECT_TRUE(attack->next.empty());
  EXPECT_EQ(attack->nextPtr, nullptr);

  for (const char* t : {"T_1HRUN_2_1H", "T_FISTRUN_2_FIST"}) {
    // The successors given in the script, "S_1HRUN" and "S_FISTRUN", are removed from these two.
    ASSERT_NE(set.sequence(t), nullptr) << t;
    EXPECT_TRUE(set.sequence(t)->next.empty()) << t;
  }
  EXPECT_EQ(set.sequence("T_S_TURN")->shortName, nullptr);
  // Looping depends on naming itself as next, not on the "S_" prefix, whereas the short name is
  // absent here.
  EXPECT_EQ(set.sequence("T_S_TURN")->animCls, Animation::Loop);
  // Upper-casing leaves bytes beyond ASCII alone.
  EXPECT_NE(set.sequence("S_\xc3\xa4X"), nullptr);

  // Entries with equal names may stand side by side, hence less-or-equal.
  for (size_t i = 1; i < set.all().size(); ++i) EXPECT_LE(set.all()[i - 1].name, set.all()[i].name);
}

TEST(AnimationSetTest, DefaultMeshAndDebug) {
  struct Case {
    std::string name;
    bool disable;
    std::string mesh;
  };
  // A disabled skeleton mesh counts as no mesh, even though it has a name.
  const Case cases[] = {{"HUM_BODY.ASC", false, "HUM_BODY.ASC"}, {"HUM_BODY.ASC", true, ""}, {"", false, ""}};
  for (const auto& c : cases) {
    skarda::ModelScript p;
    p.skeleton = {c.name, c.disable};
    game_kit::MemoryVfs files;
    const Animation set(p, "HUM", files.vfs());
    EXPECT_EQ(set.defaultMesh(), c.mesh);
  }

  skarda::ModelScript p;
  p.animations = {ani("S_B"), ani("S_A")};
  game_kit::MemoryVfs files;
  addMans(files, p);
  const Animation set(p, "HUM", files.vfs());
  // Starts after the set is built, so the capture holds just the lines of debug(). They come out
  // in sorted order although the script lists S_B first.
  game_kit::LogCapture log;
  set.debug();
  EXPECT_EQ(log.lines(),
            (std::vector<game_kit::LogCapture::Line>{{Mode::Debug, "S_A"}, {Mode::Debug, "S_B"}}));
}

TEST(AnimationSetTest, LooksInTheGameArchivesByDefault) {
  // No resource manager has mounted anything: the archives are empty and every file is missing.
  skarda::ModelScript p;
  p.animations = {ani("S_RUN")};
  game_kit::LogCapture log;
  const Animation set(p, "HUM");
  EXPECT_TRUE(log.has(Mode::Error, "unable to load animation sequence: \"HUM-S_RUN.MAN\""));
  // A Sequence made on its own has no data when its file is missing, whereas the set in
  // MissingManFile holds a default block for such an entry.
  EXPECT_EQ(Animation::Sequence(ani("S_RUN"), "HUM-S_RUN.MAN").data, nullptr);
}

TEST(AnimationSetTest, ManReaderErrorsPropagate) {
  skarda::ModelScript p;
  p.animations = {ani("S_RUN")};
  skarda_kit::ManHeader h;
  // The header announces 5000 frames of 5000 nodes, far more than the file holds. A damaged file
  // makes the constructor throw, unlike a missing one, which is only logged.
  h.frame_count = 5000;
  h.node_count  = 5000;
  game_kit::MemoryVfs files;
  files.add("HUM-S_RUN.MAN", skarda_kit::man_file(h, {0}, {}));
  EXPECT_THROW(Animation(p, "HUM", files.vfs()), skarda::ParserError);
}

// Takes the whole path from text: a script is written out, parsed again and built into a set, so
// the values must survive both steps.
TEST(AnimationSetTest, FromModelScriptText) {
  skarda::ModelScript src;
  src.skeleton           = {"HUM_BODY.ASC", false};
  auto run               = ani("s_Run", "s_Run");
  run.blend_in           = 0.25f;
  // The optimal frame event is what the isAttackAnim check below relies on.
  run.events             = {animfix::tag(MdsEventType::OPTIMAL_FRAME, 3, {3})};
  auto hit               = ani("t_Hit");
  src.animations         = {run, hit};
  src.aliases            = {alias("t_Hit_Back", "t_Hit", true)};
  const std::string text = skarda_kit::mds_script(src, "HUMANS");

  skarda::ModelScript p;
  auto in = skarda::Read::from(reinterpret_cast<const std::byte*>(text.data()), text.size());
  p.load(in.get());
  game_kit::MemoryVfs files;
  // The model name has to equal the one given to the set, because it forms the first part of each
  // MAN file name.
  addMans(files, p, "HUMANS");
  const Animation set(p, "HUMANS", files.vfs());

  EXPECT_EQ(set.defaultMesh(), "HUM_BODY.ASC");
  ASSERT_NE(set.sequence("S_RUN"), nullptr);
  EXPECT_EQ(set.sequence("S_RUN")->blendIn, 250u);
  EXPECT_EQ(set.sequence("S_RUN")->animCls, Animation::Loop);
  EXPECT_TRUE(set.sequence("S_RUN")->isAttackAnim());
  ASSERT_NE(set.sequence("T_HIT_BACK"), nullptr);
  EXPECT_TRUE(set.sequence("T_HIT_BACK")->reverse);
  EXPECT_EQ(set.sequence("T_HIT_BACK")->data, set.sequence("T_HIT")->data);
}

}  // namespace
