#pragma once

#include <string_view>

class Npc;

// Where a character's speech and timed screen texts go: the screen outside a conversation, the
// dialogue window inside one.
class AiOuputPipe {
 public:
  virtual ~AiOuputPipe() = default;
  virtual bool output(Npc& npc, std::string_view name)                                      = 0;
  virtual bool outputSvm(Npc& npc, std::string_view name)                                   = 0;
  virtual bool outputOv(Npc& npc, std::string_view name)                                    = 0;
  virtual bool printScr(Npc& npc, int time, std::string_view msg, int x, int y, std::string_view font) = 0;
  // Whether whatever the pipe shows is over, so the speaker may go on.
  virtual bool isFinished() = 0;
  virtual bool close()      = 0;
};
