/*
 * Reads a play-through script into a list of actions, one for each line that still holds words
 * after its comment is cut off. The first malformed line throws a PlayScriptError, so a caller
 * gets the whole script or nothing. stepsOf then works on the parsed list alone.
 */
#include "playthroughscript.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace demorun {
namespace {

std::chrono::milliseconds millisecondsOf(const std::string& word, int line) {
  long v          = -1;
  const auto done = std::from_chars(word.data(), word.data() + word.size(), v);
  // from_chars stops at the first character it can't use, so "10ms" parses as 10 and is refused
  // because the end was not reached. A word without digits leaves v at -1.
  if (done.ec != std::errc() || done.ptr != word.data() + word.size() || v < 0)
    throw PlayScriptError("line " + std::to_string(line) + ": not a time in milliseconds: " + word);
  return std::chrono::milliseconds(v);
}

}  // namespace

std::vector<PlayAction> parsePlayScript(const std::string& text) {
  std::vector<PlayAction> out;
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    // The cut is made wherever the sign stands, even inside a word, so no key or name can contain
    // '#'.
    if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const auto fail = [number](const std::string& why) {
      return PlayScriptError("line " + std::to_string(number) + ": " + why);
    };
    // From here on w[2] exists, which the branches below rely on.
    if (w.size() < 3) throw fail("a step, an action and what it takes are needed");
    PlayAction a;
    a.step                = w[0];
    a.line                = number;
    const std::string& kw = w[1];
    if (kw == "tap") {
      a.kind = PlayAction::Kind::Tap;
      a.keys.assign(w.begin() + 2, w.end());
    } else if (kw == "press" || kw == "release") {
      if (w.size() != 3) throw fail(kw + " takes one key");
      a.kind = kw == "press" ? PlayAction::Kind::Press : PlayAction::Kind::Release;
      a.keys = {w[2]};
    } else if (kw == "pause") {
      if (w.size() != 3) throw fail("pause takes one time");
      a.kind = PlayAction::Kind::Pause;
      a.ms   = millisecondsOf(w[2], number);
    } else if (kw == "await") {
      a.kind = PlayAction::Kind::Await;
      a.what = w[2];
      // Three words are a plain await, five with "resend" in fourth place set the interval, and
      // any other count is refused.
      if (w.size() == 5 && w[3] == "resend")
        a.resend = millisecondsOf(w[4], number);
      else if (w.size() != 3)
        throw fail("await takes what it waits for, and only 'resend MS' after it");
    } else {
      throw fail("unknown action: " + kw);
    }
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<std::string> stepsOf(const std::vector<PlayAction>& actions) {
  std::vector<std::string> out;
  for (const PlayAction& a : actions)
    if (std::find(out.begin(), out.end(), a.step) == out.end()) out.push_back(a.step);
  return out;
}

}  // namespace demorun
