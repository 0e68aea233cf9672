#pragma once

#include <skarda_kit/script_builder.h>

#include "game/aiouputpipe.h"

#include <cstdint>
#include <string>
#include <vector>

// Script pieces for the character AI tests: guild values with turn, dive and fight ranges, and
// AI states whose functions count their calls.
namespace game_kit::ai {

// Two guilds with values the other does not share; the script copies the first to every guild
// below the public one (16), so the second lies above it. Ranges in centimetres.
struct GuildRow {
  int32_t guild, turnSpeed, diveTime, rangeBase, rangeFist, rangeG, range1h, range2h;
};
constexpr GuildRow fighter{1, 360, 2, 10, 50, 100, 80, 120};
constexpr GuildRow brute{20, 90, 0, 30, 70, 40, 90, 150};

// "GIL_VALUES" over both rows, into a script that has the library's classes.
void addGuildValues(skarda_kit::ScriptBuilder& s);

// An AI state: `name` (initial), `name` + "_LOOP" returning the int variable `name` + "_LOOP_RET",
// and `name` + "_END" when withEnd. Each adds 1 to `name` + "_RUNS", "_LOOP_RUNS", "_END_RUNS".
// The initial function's symbol index.
uint32_t addState(skarda_kit::ScriptBuilder& s, const std::string& name, bool withLoop = true,
                  bool withEnd = true);

// An AI state whose initial function (counting in `name` + "_RUNS") queues
// AI_SetWalkMode(self, walkMode), with a loop returning 0 and no end function. Needs the game
// externals declared. The initial function's symbol index.
uint32_t addQueueingState(skarda_kit::ScriptBuilder& s, const std::string& name, int32_t walkMode);

// An output pipe that writes down what reaches it and answers as told.
class RecordingPipe final : public AiOuputPipe {
 public:
  bool output(Npc& npc, std::string_view text) override { return take(npc, "output", text); }
  bool outputSvm(Npc& npc, std::string_view text) override { return take(npc, "outputSvm", text); }
  bool outputOv(Npc& npc, std::string_view text) override { return take(npc, "outputOv", text); }
  bool printScr(Npc& npc, int, std::string_view text, int, int, std::string_view) override {
    return take(npc, "printScr", text);
  }
  bool isFinished() override { return finished; }
  bool close() override {
    ++closes;
    return closes > refuseCloses;
  }

  struct Call {
    const Npc* who;
    std::string kind, text;
  };
  std::vector<Call> calls;
  bool answer      = true;
  bool finished    = true;
  int refuseCloses = 0;
  int closes       = 0;

 private:
  bool take(Npc& npc, const char* kind, std::string_view text) {
    calls.push_back({&npc, kind, std::string(text)});
    return answer;
  }
};

}  // namespace game_kit::ai
