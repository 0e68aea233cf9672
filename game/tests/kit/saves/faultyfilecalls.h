#pragma once

#include <game/savefilecalls.h>

#include <cstddef>

namespace SavesKit {

// The slot writer's file calls with one step made to fail, write short or end the process.
class FaultyFileCalls : public SaveFileCalls {
 public:
  enum class Step { None, Open, Write, Fsync, Close, Rename, FolderOpen, FolderFsync };
  enum class Action { Fail, Short, Exit };

  FaultyFileCalls() = default;
  // For Write, the fault hits write call number `call` (from 1); Short writes half of what it
  // is asked, and every later write then fails.
  FaultyFileCalls(Step step, Action action, size_t call = 1) : step(step), action(action), call(call) {}

  int open(const char* path) override;
  std::ptrdiff_t write(int fd, const void* data, size_t n) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int openFolder(const char* path) override;

  // The exit status of a process ended by Exit.
  static constexpr int exitStatus = 71;

  size_t writeCalls = 0;

 private:
  // True when this call must fail; ends the process for Exit.
  bool hits(Step s);

  Step step     = Step::None;
  Action action = Action::Fail;
  size_t call   = 1;
  int fileFd    = -1;
  bool failing  = false;
};

}  // namespace SavesKit
