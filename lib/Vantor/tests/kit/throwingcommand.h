#pragma once

#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/undostack.h>

#include <string>

namespace vantor_kit {

// What the test commands share with their test: the switches that make them throw and the
// count of those still alive.
struct CommandSwitches {
  bool throwOnRedo = false;
  bool throwOnUndo = false;
  int alive        = 0;
};

// Appends its mark to the text on redo and takes it off the end again on undo; throws
// std::runtime_error instead, before touching the text, while the switch says so.
class ThrowingCommand : public Vantor::UndoStack<Vantor::TextModel>::Command {
 public:
  ThrowingCommand(std::string mark, CommandSwitches& sw);
  ~ThrowingCommand() override;

  void redo(Vantor::TextModel& subj) override;
  void undo(Vantor::TextModel& subj) override;

 private:
  std::string mark;
  CommandSwitches& sw;
};

}  // namespace vantor_kit
