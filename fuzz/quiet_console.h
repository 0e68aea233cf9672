#pragma once
// The game and the engine write their log lines to stdout and stderr, a write and a flush each:
// for the targets that run game code, tens of lines an input, among the fuzzer's own report on
// stderr. Called from LLVMFuzzerInitialize (before the fuzzer reads its flags), this puts
// -close_fd_mask=3 first among them: the fuzzer then keeps a copy of stderr for its own lines and
// the sanitizers' reports and sends everything else to /dev/null. A -close_fd_mask of the command
// line comes after it and wins, for a look at the log of one input.

#include <vector>

namespace FuzzConsole {

inline void quiet(int* argc, char*** argv) {
  static char flag[] = "-close_fd_mask=3";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
}

}  // namespace FuzzConsole
