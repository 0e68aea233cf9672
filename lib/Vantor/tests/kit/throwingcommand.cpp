/*
 * Implements a text command that counts its live instances in shared switches and whose redo and
 * undo can be made to throw.
 */
#include "throwingcommand.h"

#include <stdexcept>
#include <utility>

namespace vantor_kit {

ThrowingCommand::ThrowingCommand(std::string mark, CommandSwitches& sw) : mark(std::move(mark)), sw(sw) {
  ++sw.alive;
}

ThrowingCommand::~ThrowingCommand() {
  --sw.alive;
}

void ThrowingCommand::redo(Vantor::TextModel& subj) {
  if (sw.throwOnRedo) throw std::runtime_error("redo refused");
  subj.setText((std::string(subj.c_str()) + mark).c_str());
}

void ThrowingCommand::undo(Vantor::TextModel& subj) {
  if (sw.throwOnUndo) throw std::runtime_error("undo refused");
  std::string t = subj.c_str();
  // Cuts the mark only from a matching tail: with mark "b", "ab" becomes "a", while "ac" stays
  // whole.
  if (t.size() >= mark.size() && t.compare(t.size() - mark.size(), mark.size(), mark) == 0)
    t.resize(t.size() - mark.size());
  subj.setText(t.c_str());
}

}  // namespace vantor_kit
