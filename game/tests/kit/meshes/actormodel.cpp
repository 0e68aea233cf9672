/*
 * Generates the full set of sequences a character model needs, applies a test's omissions and
 * changes, and builds a PoseModel from the result. mobsiAnims() makes further sequences to pass in
 * as changes. The free functions at the end work on a dressed character: two read what its pose
 * plays, and one replaces that with a single held state.
 */
#include "actormodel.h"

#include "characterfixture.h"
#include "world/objects/npc.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace game_kit {

namespace {

// 25 frames a second: a step of n units a frame is n / 40 cm per ms.
constexpr int run  = int(ActorModel::stride * 40);
// The stride of 0.3 cm per ms makes run 0.3 * 40 = 12 units a frame, and walk 6.
constexpr int walk = run / 2;

// No step along x: the root moves only where the sequence goes forward, back or up.
AnimSpec state(const std::string& name, int forward = 0) {
  // Being its own next is what makes the sequence loop.
  return {.name = name, .next = name, .stepX = 0, .stepZ = forward};
}
AnimSpec once(const std::string& name, int forward = 0, int up = 0) {
  // With no next given, the sequence ends after one pass.
  return {.name = name, .stepX = 0, .stepY = up, .stepZ = forward};
}
AnimSpec into(const std::string& name, const std::string& next) {
  return {.name = name, .next = next, .stepX = 0};
}
AnimSpec attack(const std::string& name) {
  AnimSpec s = swing(name);
  // A step along x would be sideways root motion, which the generated sequences must not have.
  s.stepX    = 0;
  return s;
}

std::string withWeapon(const std::string& pattern, const std::string& weapon) {
  std::string r = pattern;
  // "S_%sRUN" becomes "S_1HRUN" for "1H" and "S_RUN" for the empty weapon. A pattern without "%s"
  // makes replace throw std::out_of_range.
  r.replace(r.find("%s"), 2, weapon);
  return r;
}

}  // namespace

std::vector<AnimSpec> ActorModel::sequences() {
  std::vector<AnimSpec> r;
  for (const std::string w : {"", "FIST", "1H", "2H", "BOW", "CBOW", "MAG"}) {
    const auto add = [&](AnimSpec s, const char* pattern) {
      s.name = withWeapon(pattern, w);
      // The helpers were called with a placeholder name, so a loop's next must be pointed at the
      // final name. An empty next stays empty, which keeps one-shot sequences from looping.
      if (!s.next.empty()) s.next = s.name;
      r.push_back(std::move(s));
    };
    for (const char* p : {"S_%sRUN", "S_%sWALK", "S_%sSNEAK", "S_%sAIM", "T_%sRUNSTRAFEL", "T_%sRUNSTRAFER",
                          "T_%sWALKWSTRAFEL", "T_%sWALKWSTRAFER", "T_%sSNEAKSTRAFEL", "T_%sSNEAKSTRAFER",
                          "T_%sRUNTURNL", "T_%sRUNTURNR", "T_%sWALKTURNL", "T_%sWALKTURNR", "T_%sWALKWTURNL",
                          "T_%sWALKWTURNR"})
      add(state("loop"), p);
    add(state("loop", run), "S_%sRUNL");
    for (const char* p : {"S_%sWALKL", "S_%sSNEAKL", "S_%sWALKWL"}) add(state("loop", walk), p);
    add(state("loop", -walk), "S_%sSNEAKBL");
    for (const char* p : {"T_%sJUMPB", "T_%sPARADEJUMPB"}) add(once("", -run), p);
    for (const char* p : {"T_%sPARADE_0", "T_%sPARADE_O", "T_%sRELOAD", "S_%sSHOOT"}) add(once(""), p);
    for (const char* p : {"S_%sATTACK", "T_%sATTACKMOVE", "T_%sATTACKL", "T_%sATTACKR", "T_%sSFINISH"})
      add(attack(""), p);
  }
  for (const char* n : {"S_HOLD", "S_DIVE", "S_SWIM", "T_DIVETURNL", "T_DIVETURNR", "T_SWIMTURNL", "T_SWIMTURNR",
                        "T_SNEAKTURNL", "T_SNEAKTURNR", "S_FALLDN", "S_FALL", "S_FALLB", "S_SLIDE", "S_SLIDEB",
                        "S_DROWNED", "S_DEAD", "S_DEADB", "S_WOUNDED", "S_WOUNDEDB"})
    r.push_back(state(n));
  r.push_back(state("S_SWIMF", run));
  r.push_back(state("S_DIVEF", run));
  r.push_back(state("S_SWIMB", -walk));
  r.push_back(once("S_JUMP", run));
  // The step is passed as the third argument here, so these rise along y and do not move forward.
  for (const char* n : {"S_JUMPUPLOW", "S_JUMPUPMID", "S_JUMPUP"}) r.push_back(once(n, 0, run));
  for (const char* n : {"T_JUMPUP_2_HANG", "T_HANG_2_STAND", "S_FALLEN", "S_FALLENB", "T_STUMBLE", "T_STUMBLEB",
                        "T_POINT", "S_IGET", "S_IDROP", "T_CASTFAIL"})
    r.push_back(once(n));
  // These play once and then pass into a looping state from the list above, so a fallen or wounded
  // character stays down.
  r.push_back(into("T_DEAD", "S_DEAD"));
  r.push_back(into("T_DEADB", "S_DEADB"));
  r.push_back(into("T_STAND_2_WOUNDED", "S_WOUNDED"));
  r.push_back(into("T_STAND_2_WOUNDEDB", "S_WOUNDEDB"));
  r.push_back(into("T_WOUNDED_2_DEAD", "S_DEAD"));
  r.push_back(into("T_WOUNDEDB_2_DEADB", "S_DEADB"));
  return r;
}

ActorModel::ActorModel(const std::vector<AnimSpec>& changes, const std::vector<std::string>& leftOut) {
  std::vector<AnimSpec> all = sequences();
  // Omissions come before changes, so a name given in both ends up in the model with the changed
  // sequence.
  std::erase_if(all, [&](const AnimSpec& s) {
    return std::find(leftOut.begin(), leftOut.end(), s.name) != leftOut.end();
  });
  for (const AnimSpec& c : changes) {
    bool replaced = false;
    for (AnimSpec& s : all)
      if (s.name == c.name) {
        s        = c;
        replaced = true;
      }
    // An added sequence is visible to the changes after it, so when a new name is given twice the
    // later one wins.
    if (!replaced) all.push_back(c);
  }
  model = std::make_unique<PoseModel>(all, namedHierarchy(characterNodes()), "HUMANS");
}

std::vector<AnimSpec> mobsiAnims(const std::string& scheme, int32_t states, const std::string& tag,
                                 const std::vector<int32_t>& leaveFrom) {
  // Joined by appending only: GCC's overlap warning misfires at -O3 on a concatenation that
  // inserts in front.
  const auto join = [](std::initializer_list<std::string_view> parts) {
    std::string r;
    for (std::string_view p : parts) r.append(p);
    return r;
  };
  const auto stateName = [&](int32_t s) {
    // A negative state stands for the character standing outside the object's states.
    return s < 0 ? std::string("STAND") : join({"S", std::to_string(s)});
  };
  const auto step = [&](const std::string& prefix, int32_t from, int32_t to) {
    // With the prefix "BENCH_", going from -1 to 0 gives "T_BENCH_STAND_2_S0", and from 0 to 1
    // "T_BENCH_S0_2_S1".
    return once(join({"T_", prefix, stateName(from), "_2_", stateName(to)}));
  };
  std::vector<AnimSpec> r;
  std::vector<std::string> prefixes = {join({scheme, "_"})};
  if (!tag.empty()) prefixes.push_back(join({scheme, "_", tag, "_"}));
  for (const std::string& prefix : prefixes) {
    // The upper bound is included: states = 1 covers S0 and S1. With the default leaveFrom that
    // makes seven sequences for each prefix, five from S0 and two from S1.
    for (int32_t s = 0; s <= states; ++s) {
      r.push_back(state(join({"S_", prefix, stateName(s)})));
      r.push_back(step(prefix, -1, s));
      const bool leaves = std::find(leaveFrom.begin(), leaveFrom.end(), s) != leaveFrom.end();
      if (leaves) r.push_back(step(prefix, s, -1));
      // The last state has no higher neighbour, so it gets no steps up and down.
      if (s == states) continue;
      r.push_back(step(prefix, s, s + 1));
      r.push_back(step(prefix, s + 1, s));
    }
  }
  return r;
}

// The character receives a raw pointer from the PoseModel owned here, so this object should
// outlive the character's use of it.
void ActorModel::dress(Npc& n) const { n.setVisual(skeleton()); }

std::string playing(const Npc& n, uint32_t layer) {
  // Gives the first match in the pose's own order of layers.
  for (const auto& l : n.visual.pose().layers())
    if (l.seq->layer == layer) return l.seq->name;
  return {};
}

bool plays(const Npc& n, const std::string& name) { return n.visual.pose().isInAnim(name); }

void holdBodyState(Npc& n, BodyState bs) {
  // Whatever plays gives way, even a transition that could not be interrupted: stopping one
  // sequence would start the idle in its place, so the pose is emptied.
  n.setAnim(AnimationSolver::NoAnim);
  // The pose has already been emptied above, which is all that BS_NONE asks for.
  if (bs == BS_NONE) return;
  // A null result is turned into an exception, so a test with an unsuitable model stops here
  // instead of going on with an empty pose.
  if (n.visual.startAnimAndGet(n, "S_HOLD", 0, bs) == nullptr)
    throw std::logic_error("the character's model cannot hold a body state: it has no S_HOLD");
}

}  // namespace game_kit
