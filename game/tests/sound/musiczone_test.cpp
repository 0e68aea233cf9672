// The music follows the listener's zone, the time of day and the threat: which zone is chosen,
// which theme names are tried in which order, and how often the check runs.
#include <sound/worldsound.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <skarda/addon/music_theme.h>
#include <skarda/vobs/zone.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tags = GameMusic::Tags;

constexpr int64_t kHour = 3600000;

skarda::VZoneMusic zone(const char* name, Vantor::Vec3 lo, Vantor::Vec3 hi) {
  skarda::VZoneMusic z;
  z.vob_name = name;
  z.bbox.min = {lo.x, lo.y, lo.z};
  z.bbox.max = {hi.x, hi.y, hi.z};
  return z;
}

// A world in code with a player, whose zone check looks themes up in a table and records every
// name it tries and every theme it posts.
class MusicZone : public ::testing::Test {
 protected:
  MusicZone() : player(w, size_t(-1), "") {
    WorldSound& ws       = w.sound();
    ws.seams.isTargeted  = [this](Npc&) { return targeted; };
    ws.seams.theme       = [this](std::string_view n) -> const skarda::IMusicTheme* {
      tried.emplace_back(n);
      auto it = themes.find(std::string(n));
      return it == themes.end() ? nullptr : &it->second;
    };
    ws.seams.playTheme = [this](const skarda::IMusicTheme& t, Tags tags) { posted.push_back({t.file, tags}); };
  }

  void define(const std::string& name) { themes[name].file = name + ".sgt"; }

  // One check: the listener at p, the clock at time, the tick count one check period later.
  void check(Vantor::Vec3 p, int64_t time = 12 * kHour) {
    player.setPosition(p);
    w.setTime(time);
    w.sound().tick(player);
    w.setTickCount(w.tickCount() + 5000);
  }

  std::string zoneName() const {
    const WorldSound::Zone* z = const_cast<World&>(w).sound().currentZone;
    return z != nullptr ? z->name : "-";
  }

  struct Post {
    std::string file;
    Tags tags;
    bool operator==(const Post&) const = default;
  };

  World w{"ZONES.ZEN"};
  Npc player;
  bool targeted = false;
  std::map<std::string, skarda::IMusicTheme> themes;
  std::vector<std::string> tried;
  std::vector<Post> posted;
};

// The default zone applies only while no other zone does, whether its box spans the world (as the
// world files give it) or holds no point at all.
TEST_F(MusicZone, ZoneKeptWhileInsideElseLastContaining) {
  WorldSound& ws = w.sound();
  ws.addZone(zone("ZONE_A", {0, 0, 0}, {100, 100, 100}));
  ws.addZone(zone("ZONE_B", {50, 0, 0}, {150, 100, 100}));
  // A path of the listener: each step's zone depends on the one before.
  struct Step {
    Vantor::Vec3 at;
    const char* zone;
  } steps[] = {
      {{-10, 50, 50}, "DEF_WORLD"},  // outside both
      {{75, 50, 50}, "ZONE_B"},      // the overlap from outside: the later zone
      {{25, 50, 50}, "ZONE_A"},      // A alone
      {{75, 50, 50}, "ZONE_A"},      // the overlap from A's own part keeps A
      {{100, 50, 50}, "ZONE_B"},     // A's maximum plane is outside A
      {{60, 50, 50}, "ZONE_B"},      // and now the overlap keeps B
      {{0, 0, 0}, "ZONE_A"},         // the minimum corner is inside
      {{25, 100, 50}, "DEF_WORLD"},  // the maximum plane of y
      {{25, 50, 50}, "ZONE_A"},      // and back in from the default zone
  };
  struct Default {
    const char* label;
    Vantor::Vec3 lo, hi;
  } const defaults[] = {{"world-wide", {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}},
                        {"empty", {0, 0, 0}, {0, 0, 0}}};
  for (const Default& d : defaults) {
    SCOPED_TRACE(d.label);
    ws.setDefaultZone(zone("DEF_WORLD", d.lo, d.hi));
    for (const auto& s : steps) {
      check(s.at);
      EXPECT_EQ(zoneName(), s.zone) << s.at.x << "," << s.at.y;
    }
  }
}

TEST_F(MusicZone, WithoutDefaultZoneOutsideEverythingNothingIsTried) {
  w.sound().addZone(zone("ZONE_A", {0, 0, 0}, {100, 100, 100}));
  check({500, 0, 0}, 23 * kHour);
  EXPECT_EQ(zoneName(), "-");
  EXPECT_TRUE(tried.empty());
  EXPECT_EQ(w.sound().currentTags, Tags::Ngt) << "the tags are still taken";
}

TEST_F(MusicZone, TimeOfDayAndMode) {
  w.sound().setDefaultZone(zone("DEF_W", {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}));
  constexpr int64_t h21 = 21 * kHour;
  struct Case {
    int64_t time;
    bool targeted, dead;
    WeaponState weapon;
    int tags;
  } cases[] = {
      {h21, false, false, WeaponState::NoWeapon, GameMusic::Day},
      {h21 + 1, false, false, WeaponState::NoWeapon, GameMusic::Ngt},
      {4 * kHour - 1, false, false, WeaponState::NoWeapon, GameMusic::Ngt},
      {4 * kHour, false, false, WeaponState::NoWeapon, GameMusic::Day},
      {0, false, false, WeaponState::NoWeapon, GameMusic::Ngt},
      {3 * 24 * kHour + 12 * kHour, false, false, WeaponState::NoWeapon, GameMusic::Day},  // days do not count
      {3 * 24 * kHour + h21 + 1, false, false, WeaponState::NoWeapon, GameMusic::Ngt},
      {12 * kHour, true, false, WeaponState::W1H, GameMusic::Fgt},
      {12 * kHour, true, false, WeaponState::NoWeapon, GameMusic::Thr},
      {12 * kHour, false, true, WeaponState::Fist, GameMusic::Fgt},
      {12 * kHour, false, true, WeaponState::NoWeapon, GameMusic::Thr},
      {12 * kHour, false, false, WeaponState::W2H, GameMusic::Std},  // a weapon alone is no threat
      {h21 + 1, true, false, WeaponState::NoWeapon, GameMusic::Ngt | GameMusic::Thr},
  };
  for (const auto& c : cases) {
    targeted        = c.targeted;
    player.dead     = c.dead;
    player.weaponSt = c.weapon;
    check({}, c.time);
    EXPECT_EQ(int(w.sound().currentTags), c.tags) << c.time << " " << c.targeted << c.dead;
  }
}

TEST_F(MusicZone, SearchOrderOverZonesTimesAndModes) {
  WorldSound& ws = w.sound();
  ws.addZone(zone("ZONE_OW", {0, 0, 0}, {100, 100, 100}));
  ws.addZone(zone("FOREST", {200, 0, 0}, {300, 100, 100}));
  ws.setDefaultZone(zone("DEF_WORLD", {-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}));
  const std::vector<std::string> allOw = {"OW_NGT_THR", "OW_NGT_FGT", "OW_NGT_STD",
                                          "OW_DAY_THR", "OW_DAY_FGT", "OW_DAY_STD"};
  const std::vector<std::string> allDef = {"WORLD_NGT_THR", "WORLD_NGT_FGT", "WORLD_NGT_STD",
                                           "WORLD_DAY_THR", "WORLD_DAY_FGT", "WORLD_DAY_STD"};

  // A threat at night with nothing defined: every combination, in order, and nothing posted.
  targeted = true;
  check({50, 50, 50}, 23 * kHour);
  std::vector<std::string> want = allOw;
  want.insert(want.end(), allDef.begin(), allDef.end());
  EXPECT_EQ(tried, want);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(zoneName(), "ZONE_OW");
  EXPECT_EQ(int(ws.currentTags), GameMusic::Ngt | GameMusic::Thr);

  // The same zone and tags again: no search at all.
  tried.clear();
  check({50, 50, 50}, 23 * kHour);
  EXPECT_TRUE(tried.empty());

  // The default's day theme is found last and posted with the tags of its own lookup.
  define("WORLD_DAY_STD");
  targeted        = true;
  player.weaponSt = WeaponState::W1H;
  check({50, 50, 50}, 23 * kHour);
  EXPECT_EQ(tried, (std::vector<std::string>{"OW_NGT_FGT", "OW_NGT_STD", "OW_NGT_STD", "OW_DAY_FGT", "OW_DAY_STD",
                                             "OW_DAY_STD", "WORLD_NGT_FGT", "WORLD_NGT_STD", "WORLD_NGT_STD",
                                             "WORLD_DAY_FGT", "WORLD_DAY_STD"}));
  EXPECT_EQ(posted, (std::vector<Post>{{"WORLD_DAY_STD.sgt", Tags(GameMusic::Day | GameMusic::Std)}}));
  EXPECT_EQ(int(ws.currentTags), GameMusic::Ngt | GameMusic::Fgt) << "the current tags stay those asked for";

  // A zone name without underscore is its own tag; the first hit ends the search.
  define("FOREST_DAY_STD");
  targeted = false;
  tried.clear();
  posted.clear();
  check({250, 50, 50}, 12 * kHour);
  EXPECT_EQ(tried, (std::vector<std::string>{"FOREST_DAY_STD"}));
  EXPECT_EQ(posted, (std::vector<Post>{{"FOREST_DAY_STD.sgt", Tags(0)}}));
}

TEST_F(MusicZone, AtMostOneCheckPerFiveSecondsOfTicks) {
  WorldSound& ws = w.sound();
  ws.addZone(zone("ZONE_A", {0, 0, 0}, {100, 100, 100}));
  ws.addZone(zone("ZONE_B", {200, 0, 0}, {300, 100, 100}));
  define("A_DAY_STD");
  define("B_DAY_STD");
  struct Step {
    uint64_t ticks;
    float x;
    const char* zone;
    size_t posts;
  } steps[] = {
      {0, 50, "ZONE_A", 1},     // the first tick checks
      {1, 250, "ZONE_A", 1},    // moved, but the next check is due at 5000
      {4999, 250, "ZONE_A", 1},
      {5000, 250, "ZONE_B", 2},  // noticed at the next check
      {9999, 50, "ZONE_B", 2},
      {10000, 50, "ZONE_A", 3},
  };
  for (const auto& s : steps) {
    w.setTickCount(s.ticks);
    player.setPosition({s.x, 50, 50});
    w.setTime(12 * kHour);
    ws.tick(player);
    EXPECT_EQ(zoneName(), s.zone) << s.ticks;
    EXPECT_EQ(posted.size(), s.posts) << s.ticks;
  }
}

}  // namespace
