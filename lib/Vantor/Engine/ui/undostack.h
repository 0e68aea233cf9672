#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Vantor {

// Undo and redo over one subject. Every push is one undo step: commands are never merged. The
// stack owns its commands; a command that throws leaves both histories as they were.
template <class Subject>
class UndoStack {
 public:
  class Command {
   public:
    virtual ~Command()               = default;
    virtual void redo(Subject& subj) = 0;
    virtual void undo(Subject& subj) = 0;
  };

  UndoStack()                            = default;
  UndoStack(const UndoStack&)            = delete;
  UndoStack& operator=(const UndoStack&) = delete;
  virtual ~UndoStack()                   = default;

  // Takes cmd and performs it; a new edit ends the redo history.
  void push(Subject& subj, Command* cmd) {
    std::unique_ptr<Command> own(cmd);
    stk.push_back(std::move(own));
    try {
      stk.back()->redo(subj);
    } catch (...) {
      stk.pop_back();
      throw;
    }
    undoStk.clear();
    trim();
  }

  void undo(Subject& subj) {
    if (stk.empty()) return;
    // Room first, so that nothing can fail once the command has run.
    undoStk.reserve(undoStk.size() + 1);
    stk.back()->undo(subj);
    undoStk.push_back(std::move(stk.back()));
    stk.pop_back();
  }

  // The depth limit is not applied here: the command was counted when it was pushed.
  void redo(Subject& subj) {
    if (undoStk.empty()) return;
    stk.reserve(stk.size() + 1);
    undoStk.back()->redo(subj);
    stk.push_back(std::move(undoStk.back()));
    undoStk.pop_back();
  }

  // The most done commands kept; the oldest go first. The undone ones are not touched.
  void setMaxDepth(std::size_t d) {
    depthLim = d;
    trim();
  }
  std::size_t maxDepth() const { return depthLim; }

 private:
  void trim() {
    if (stk.size() <= depthLim) return;
    stk.erase(stk.begin(), stk.begin() + std::ptrdiff_t(stk.size() - depthLim));
  }

  std::vector<std::unique_ptr<Command>> stk;
  std::vector<std::unique_ptr<Command>> undoStk;
  std::size_t depthLim = std::size_t(-1);

  friend struct UndoStackTestAccess;
};

}  // namespace Vantor
