/*
 * Turns a typed console line into a command value and completes the word being typed, without
 * running anything. recognize() trims the line and tries the pattern rows in order; isMatch()
 * walks one row and the line word by word and asks completeInstanceName() about words that must be
 * script symbols. A full match of an acting command, or a row followed by surplus words, ends the
 * search at once, while incomplete rows compete for the best candidate, whose missing text
 * autoComplete() appends. Results hold views, so the line and the script's symbols must outlive
 * them.
 */
#include "devconsole.h"

#include "game/gamescript.h"
#include "morrak.h"
#include "world/world.h"

#include <skarda/vm.h>

#include <algorithm>
#include <cctype>

namespace {

using D = DevConsole;

// Rows typed C_Invalid take part in completion only: a line that matches one is rejected.
const std::vector<D::Cmd> kCommands = {
    {"p %v", D::C_PrintVar},
    {"set var %v %s", D::C_SetVar},
    {"play ani %s", D::C_PlayAni},
    {"play faceani %s", D::C_Invalid},
    {"remove overlaymds %s", D::C_Invalid},
    {"toggle aniinfo", D::C_Invalid},
    {"zoverlaymds apply", D::C_Invalid},
    {"zoverlaymds remove", D::C_Invalid},
    {"zstartani %s %s", D::C_Invalid},
    {"ztoggle modelskeleton", D::C_Invalid},
    {"ztoggle rootsmoothnode", D::C_Invalid},
    {"ztoggle vobmorph", D::C_Invalid},
    {"set clipfactor %d", D::C_Invalid},
    {"toggle frame", D::C_ToggleFrame},
    {"zfogzone", D::C_Invalid},
    {"zhighqualityrender", D::C_Invalid},
    {"zmark", D::C_Invalid},
    {"zprogmeshlod", D::C_Invalid},
    {"zrmode flat", D::C_Invalid},
    {"zrmode mat", D::C_Invalid},
    {"zrmode wire", D::C_Invalid},
    {"zrmode wmat", D::C_Invalid},
    {"zset levelclipscaler %f", D::C_Invalid},
    {"zset nearclipz %f", D::C_Invalid},
    {"zset vobfarclipscaler %f", D::C_Invalid},
    {"ztoggle ambientvobs", D::C_Invalid},
    {"ztoggle flushambientcol", D::C_Invalid},
    {"ztoggle lightstat", D::C_Invalid},
    {"ztoggle markpmeshmaterials", D::C_Invalid},
    {"ztoggle matmorph", D::C_Invalid},
    {"ztoggle renderorder", D::C_Invalid},
    {"ztoggle renderportals", D::C_Invalid},
    {"ztoggle rendervob", D::C_Invalid},
    {"ztoggle showportals", D::C_Invalid},
    {"ztoggle showtraceray", D::C_ToggleShowRay},
    {"ztoggle tnl", D::C_Invalid},
    {"ztoggle vobbox", D::C_ToggleVobBox},
    {"zvideores %d %d %d", D::C_Invalid},
    {"LC1", D::C_Invalid},
    {"LC2", D::C_Invalid},
    {"load game", D::C_Invalid},
    {"save game", D::C_Invalid},
    {"save zen", D::C_Invalid},
    {"set time %d %d", D::C_SetTime},
    {"spawnmass %d", D::C_Invalid},
    {"spawnmass giga %d", D::C_Invalid},
    {"toggle desktop", D::C_ToggleDesktop},
    {"toggle freepoints", D::C_Invalid},
    {"toggle screen", D::C_Invalid},
    {"toggle time", D::C_ToggleTime},
    {"toggle wayboxes", D::C_Invalid},
    {"toggle waynet", D::C_Invalid},
    {"version", D::C_Invalid},
    {"zstartrain", D::C_Invalid},
    {"zstartsnow", D::C_Invalid},
    {"ztimer multiplyer %f", D::C_TimeMultiplyer},
    {"ztimer realtime", D::C_TimeRealtime},
    {"ztoggle helpervisuals", D::C_Invalid},
    {"ztoggle showzones", D::C_Invalid},
    {"ztrigger %s", D::C_ZTrigger},
    {"zuntrigger %s", D::C_ZUntrigger},
    {"cheat full", D::C_CheatFull},
    {"cheat god", D::C_CheatGod},
    {"kill", D::C_Kill},
    {"aigoto %s", D::C_AiGoTo},
    {"goto waypoint %s", D::C_GoToWayPoint},
    {"goto pos %f %f %f", D::C_GoToPos},
    {"goto vob %c %d", D::C_GoToVob},
    {"goto camera", D::C_GoToCamera},
    {"camera autoswitch", D::C_CamAutoswitch},
    {"camera mode", D::C_CamMode},
    {"toggle camdebug", D::C_ToggleCamDebug},
    {"toggle camera", D::C_ToggleCamera},
    {"toggle inertiatarget", D::C_ToggleInertia},
    {"ztoggle timedemo", D::C_ZToggleTimeDemo},
    {"insert %c", D::C_Insert},
    {"toggle gi", D::C_ToggleGI},
    {"toggle vsm", D::C_ToggleVsm},
    {"toggle rtsm", D::C_ToggleRtsm},
};

// Through unsigned char: a plain char above 127 is negative, which tolower may not take.
char fold(char c) {
  return char(std::tolower(static_cast<unsigned char>(c)));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// An empty prefix fits every text, so callers that need a real word have to test for that
// themselves.
bool startsIgnoringCase(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Past the end this gives an empty word instead of failing. isMatch() relies on it when a line
// stops early: in "set time 8" the minutes come out empty.
std::string_view wordAt(std::string_view s, size_t at) {
  if (at >= s.size()) return {};
  const size_t end = s.find(' ', at);
  return s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// The start of the word after the one at `at` (the end when there is none).
size_t nextWord(std::string_view s, size_t at, size_t len) {
  // Skips a whole run of spaces, so a line may separate its words by several, while the patterns
  // may not.
  size_t i = at + len;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::min(i, s.size());
}

D::CmdVal result(D::CmdType t) {
  D::CmdVal v;
  v.cmd.type = t;
  return v;
}

}  // namespace

// The table is filled during dynamic initialisation, so a console that is itself a global in
// another source file might copy it while it is still empty.
DevConsole::DevConsole() : cmd(kCommands) {}

// Gives the shared table, not this object's copy: a row changed in the public cmd member alters
// recognize() but does not show up here.
const std::vector<DevConsole::Cmd>& DevConsole::commands() {
  return kCommands;
}

DevConsole::CmdVal DevConsole::recognize(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return result(C_None);

  CmdVal candidate = result(C_Invalid);
  bool ambiguous   = false;
  for (const Cmd& row : cmd) {
    CmdVal v = isMatch(line, row);
    // A row typed C_Invalid that matches in full lands here too, since isMatch() hands back the
    // row's own type: "zmark" ends as invalid, yet "zma" is still offered "rk".
    if (v.cmd.type == C_Invalid) continue;
    if (v.cmd.type != C_Incomplete) return v;
    if (candidate.cmd.type == C_Incomplete) {
      if (v.words < candidate.words) continue;
      // Two rows that got equally far but want different text leave no single answer: "toggle f"
      // could go on with "rame" or "reepoints". For "t" the toggle rows agree on "oggle", so that
      // is completed. A row that gets further clears the doubt.
      if (v.words == candidate.words && candidate.cmd.cmd != v.cmd.cmd && candidate.complete != v.complete)
        ambiguous = true;
      else if (v.words > candidate.words)
        ambiguous = false;
    }
    candidate = v;
  }
  // The answer carries no text to append, so autoComplete() leaves the line alone instead of
  // taking the last candidate.
  if (ambiguous) {
    CmdVal v = result(C_Incomplete);
    v.words  = candidate.words;
    return v;
  }
  return candidate;
}

// Expects a line without trailing spaces, as recognize() passes it. Both sides advance one word
// per round: "set time 8 30" passes "set" and "time" as literals, then stores "8" and "30" in
// argv.
DevConsole::CmdVal DevConsole::isMatch(std::string_view line, const Cmd& row) const {
  CmdVal ret;
  size_t argc                = 0;
  size_t words               = 0;
  size_t li                  = 0;
  size_t pi                  = 0;
  const std::string_view pat = row.cmd;
  while (true) {
    const std::string_view pword = wordAt(pat, pi);
    const std::string_view lword = wordAt(line, li);
    const bool placeholder       = !pword.empty() && pword.front() == '%';
    const bool symbolName        = pword == "%c" || pword == "%v";

    std::string_view arg = lword;
    // "%s", "%d" and "%f" accept whatever word stands there; numbers are checked only when the
    // command runs. Literals and symbol names must agree with a known text.
    if (!placeholder || (symbolName && !lword.empty())) {
      bool fullword          = true;
      std::string_view whole = pword;
      // With no symbol of that beginning, whole is empty and the row fails below. If names branch
      // right after the typed word, whole equals the word and it passes, even when no symbol has
      // exactly that name, so the commands must look the name up again.
      if (symbolName) whole = completeInstanceName(lword, fullword);
      if (lword.size() < whole.size() && startsIgnoringCase(whole, lword)) {
        CmdVal inc   = result(C_Incomplete);
        inc.cmd.cmd  = row.cmd;
        inc.complete = whole.substr(lword.size());
        inc.fullword = fullword;
        inc.argv     = ret.argv;
        inc.words    = words;
        return inc;
      }
      if (!sameIgnoringCase(lword, whole)) return result(C_Invalid);
      // From here the argument has the script's spelling of the name, not the typed one.
      arg = whole;
    }
    if (placeholder && argc < ret.argv.size()) ret.argv[argc++] = arg;

    const size_t pnext = pat.find(' ', pi);
    if (pnext == std::string_view::npos) {
      if (nextWord(line, li, lword.size()) < line.size()) return result(C_Extra);
      ret.cmd = row;
      return ret;
    }
    // After a literal this means the line has ended while the pattern wants more: "toggle" leaves
    // 6 characters against a word of 6. The row then counts that word as matched and has no text
    // to offer.
    if (line.size() - std::min(li, line.size()) == pword.size()) {
      CmdVal inc  = result(C_Incomplete);
      inc.cmd.cmd = row.cmd;
      inc.words   = words + 1;
      return inc;
    }
    li = nextWord(line, li, lword.size());
    pi = pnext + 1;
    ++words;
  }
}

std::string_view DevConsole::completeInstanceName(std::string_view word, bool& fullword) const {
  Morrak* app        = Morrak::inst();
  World* world       = app != nullptr ? app->world() : nullptr;
  GameScript* script = world != nullptr ? world->script() : nullptr;
  // An empty word would match every symbol in the script.
  if (script == nullptr || word.empty()) return {};

  std::string_view common;
  std::string_view last;
  size_t len = 0;
  bool any   = false;
  for (size_t i = 0; i < script->symbolsCount(); ++i) {
    const skarda::DaedalusSymbol* sym = script->findSymbol(i);
    if (sym == nullptr) continue;
    const std::string_view name = sym->name();
    if (!startsIgnoringCase(name, word)) continue;
    if (!any) {
      any      = true;
      fullword = true;
      common   = name;
      len      = name.size();
    } else {
      // Only the part shared so far can shrink. After SWORD and SWORDMASTER it is SWORD, still a
      // whole name; after SWORDA and SWORDB it is SWORD as well, but the names differ at the next
      // letter, so fullword is cleared.
      const size_t shorter = std::min(len, name.size());
      size_t shared        = 0;
      while (shared < shorter && fold(common[shared]) == fold(name[shared])) ++shared;
      if (shared < shorter) fullword = false;
      len = shared;
    }
    last = name;
  }
  // The matching names agree up to len apart from case, so the last one can supply the text; with
  // no match the result is empty.
  return last.substr(0, len);
}

bool DevConsole::autoComplete(std::string& line) {
  const CmdVal r = recognize(line);
  if (r.cmd.type != C_Incomplete || r.complete.empty()) return false;
  // The completion may point into the line itself.
  const std::string tail(r.complete);
  line += tail;
  // A finished word gets its separating space, while a shared beginning of several names stays
  // open for more letters.
  if (r.fullword) line += ' ';
  return true;
}
