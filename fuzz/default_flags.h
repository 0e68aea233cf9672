#pragma once
// Flags a target runs with unless the command line says otherwise. Called from
// LLVMFuzzerInitialize (before the fuzzer reads its flags), this puts them first among the flags, so
// any given on the command line come later and win.
//
// -close_fd_mask=3: the game and the engine write their log lines to stdout and stderr, a write and
// a flush each; for the targets that run game code tens of lines an input, among the fuzzer's own
// report. With it the fuzzer keeps a copy of stderr for its own lines and the sanitizers' reports
// and sends everything else to /dev/null (-close_fd_mask=0 brings the log back, for one input).
//
// -max_len, when given: the largest input the target is handed, where a larger one reaches no path
// a smaller one does not but costs in proportion to its size.
//
// `more`: flags of the target's own, after these.

#include <cstddef>
#include <string>
#include <vector>

namespace FuzzFlags {

inline void defaults(int* argc, char*** argv, std::size_t maxLen = 0, std::vector<std::string> more = {}) {
  static std::string closeFds = "-close_fd_mask=3";
  static std::string length;
  static std::vector<std::string> own;
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  std::vector<char*> first{closeFds.data()};
  if (maxLen > 0) {
    length = "-max_len=" + std::to_string(maxLen);
    first.push_back(length.data());
  }
  own = std::move(more);
  for (std::string& flag : own) first.push_back(flag.data());
  args.insert(args.begin() + (args.empty() ? 0 : 1), first.begin(), first.end());
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
}

}  // namespace FuzzFlags
