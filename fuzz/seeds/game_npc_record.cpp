// Seed corpus: "/data" records of kit characters: one saved by Npc::save as the current version
// writes it (a knight with routines, perception handlers and a walk target; and the same knight
// busy: queued actions, a running state and a planned fight move), and hand-built
// records of the versions 37, 44, 54 and 55, each prefixed with the byte that selects its version.
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/characterscript.h>
#include <game_kit/world/npcdatarecord.h>
#include <world/aiqueue.h>
#include <world/objects/npc.h>
#include <world/waypoint.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>

#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

void put(const std::string& dir, const std::string& name, uint8_t form, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(form));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The bytes of the "/data" entry that fn writes.
std::vector<uint8_t> dataOf(const std::function<void(Serialize&)>& fn) {
  const auto zip = SavesKit::writeArchive(fn);
  Vantor::MemReader in(zip);
  Serialize fin(in);
  std::vector<uint8_t> out;
  if (!fin.setEntry("worlds/FUZZ.ZEN/npc/7/data")) return out;
  for (;;) {
    uint8_t c = 0;
    try {
      fin.readBytes(&c, 1);
    } catch (const std::exception&) {
      return out;
    }
    out.push_back(c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  // The symbols of the fuzz target's script, by building the same script.
  std::map<std::string, uint32_t> symbols;
  (void)game_kit::characterScript({{"NPC_KNIGHT", 3, 7, 0, 1}, {"NPC_WOLF", 40, 2, 4, 0}}, &symbols);
  const uint32_t knight = symbols["NPC_KNIGHT"], stand = symbols["ZS_STAND"];

  World w("FUZZ.ZEN");
  w.addFreePoint({1, 2, 3}, {0, 0, 1}, "WP_ROUTINE");
  Npc n(w, knight, "WP_ROUTINE");
  n.setVisualBody(1, 2, 3, 4, "HUM_BODY_NAKED0", "HUM_HEAD_BALD");
  n.setTalentSkill(TALENT_1H, 2);
  n.perception[PERC_ASSESSPLAYER].func = ScriptFn(stand);
  n.aiState.funcIni                    = ScriptFn(stand);
  n.routines.push_back({100, 200, ScriptFn(stand), w.findPoint("WP_ROUTINE"), ""});
  n.routines.push_back({300, 400, ScriptFn(), nullptr, "WP_GONE"});
  n.go2.flag = Npc::GT_Point;
  n.castLevel = Npc::CS_Cast_1;
  put(dir, "current", 7, dataOf([&](Serialize& s) {
        s.setContext(&w);
        n.save(s, 7, "/npc/");
      }));

  // The same knight in the middle of things: a full AI block (wait timers, a running state with
  // its three functions, a previous state, actions of several field kinds in both queues) and a
  // fight record with a planned move and a full step queue, so mutations start inside them.
  const WayPoint& fp = *w.findPoint("WP_ROUTINE");
  n.waitTime    = 1200;
  n.aniWaitTime = 1300;
  n.faiWaitTime = 1400;
  n.outWaitTime = 1500;
  n.aiState.funcLoop = ScriptFn(stand);
  n.aiState.funcEnd  = ScriptFn(stand);
  n.aiState.sTime    = 50;
  n.aiState.eTime    = 90'000;
  n.aiState.started  = true;
  n.aiPrevState      = ScriptFn(stand);
  n.aiQueue.pushBack(AiQueue::aiWait(250));
  n.aiQueue.pushBack(AiQueue::aiGoToPoint(fp));
  n.aiQueue.pushBack(AiQueue::aiStartState(ScriptFn(stand), 1, nullptr, nullptr, "WP_ROUTINE"));
  n.aiQueue.pushBack(AiQueue::aiOutput(n, "DIA_KNIGHT_HELLO", 3));
  n.aiQueue.pushBack(AiQueue::aiUseMob("BENCH", 1));
  n.aiQueue.pushBack(AiQueue::aiPrintScreen(2, "FONT_OLD_10_WHITE.TGA", 10, 20, "TEXT"));
  n.aiQueue.pushBack(AiQueue::aiUseItemToState(12, -1));
  n.aiQueueOverlay.pushBack(AiQueue::aiOutputSvmOverlay(n, "SVM_1_HELLO", 4));
  n.fghAlgo.queueId = 4;
  const FightAlgo::Action steps[6] = {FightAlgo::MV_TURN2HIT, FightAlgo::MV_ATTACK, FightAlgo::MV_ATTACKL,
                                      FightAlgo::MV_BLOCK, FightAlgo::MV_STRAFE_E, FightAlgo::MV_WAIT};
  for (size_t i = 0; i < 6; ++i) n.fghAlgo.tr[i] = steps[i];
  n.fghAlgo.hitFlg = true;
  put(dir, "busy", 7, dataOf([&](Serialize& s) {
        s.setContext(&w);
        n.save(s, 7, "/npc/");
      }));

  // Selector bytes of the fuzz target's version table.
  const struct {
    uint16_t version;
    uint8_t form;
  } olds[] = {{37, 1}, {44, 3}, {54, 6}, {55, 7}};
  for (const auto& o : olds) {
    game_kit::NpcDataRecipe recipe;
    recipe.symbol      = knight;
    recipe.routineFunc = stand;
    recipe.percFunc    = stand;
      put(dir, "v" + std::to_string(o.version), o.form, dataOf([&](Serialize& s) {
          s.setEntry("worlds/FUZZ.ZEN/npc/7/data");
          game_kit::writeNpcData(s, recipe, o.version);
        }));
  }
  return 0;
}
