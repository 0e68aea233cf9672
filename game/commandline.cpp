/*
 * Turns the program arguments into settings and finds the game folder. The constructor registers
 * the instance, parses, then resolves paths, and the order matters because a -g argument decides
 * whether the installation is detected. Folder resolution throws if the result does not look like
 * a game installation. Later path queries build on the normalised gpath.
 */
#include "commandline.h"

#include "utils/fileutil.h"
#include "utils/installdetect.h"

#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>

#include <cstring>

CommandLine* CommandLine::instance = nullptr;

namespace {

// Linux hands arguments over as bytes, UTF-8 by convention. A -g path that is not UTF-8 still has
// to fail the usual way (an invalid game folder), so each byte outside a well-formed sequence
// becomes U+FFFD, which names nothing on disk.
std::u16string decodePath(std::string_view s, bool& wellFormed) {
  std::u16string out;
  wellFormed = true;
  size_t i   = 0;
  while (i < s.size()) {
    const uint8_t c = uint8_t(s[i]);
    size_t len      = 0;
    uint32_t cp     = 0;
    // The lead byte gives the length. C0 and C1 could only start overlong forms, and F5 upwards
    // would exceed U+10FFFF, so they keep length 0 and count as malformed.
    if (c < 0x80) {
      len = 1, cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const uint8_t cc = uint8_t(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates written as three bytes, and values beyond Unicode.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      wellFormed = false;
      out += char16_t(0xFFFD);
      // Skips a single byte so that the next one is looked at afresh: E2 followed by 41 gives
      // U+FFFD and then A.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves F600, which splits into D83D and DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += len;
  }
  return out;
}

void slashes(std::u16string& p) {
  for (auto& c : p)
    if (c == u'\\') c = u'/';
}

}  // namespace

CommandLine::CommandLine(int argc, const char** argv) : CommandLine(argc, argv, InstallDetect()) {}

CommandLine::CommandLine(int argc, const char** argv, const InstallDetect& detect) {
  // inst() dereferences this pointer, so a CommandLine must be constructed before anyone calls it.
  instance = this;
  parse(argc, argv);
  resolveGameFolder(detect, gArg);
}

const CommandLine& CommandLine::inst() {
  return *instance;
}

bool CommandLine::boolArg(std::string_view v) {
  // Anything but these two spellings counts as true, including an empty value or "no".
  return !(v == "0" || v == "false");
}

void CommandLine::parse(int argc, const char** argv) {
  bool gameSet = false;
  // Starts at 1 because argv[0] is the program name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option with a value takes the next argument whatever it is; without one parsing ends.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "-g") {
      if (!value(v)) return;
      bool wellFormed;
      gpath = decodePath(v, wellFormed);
      // Set even for a malformed path, so a bad -g fails instead of falling back to detection.
      gArg  = true;
      if (!wellFormed) Vantor::Log::e("-g path is not valid UTF-8");
    } else if (arg == "-w") {
      if (!value(v)) return;
      wrldDef.assign(v);
    } else if (arg.starts_with("-game:")) {
      if (gameSet) Vantor::Log::e("-game specified twice");
      // 6 is the length of "-game:". A repeated option is logged and the last one wins.
      modArg.assign(arg.substr(6));
      gameSet = true;
    } else if (arg == "-save") {
      if (!value(v)) return;
      // "q" means slot 0; otherwise the value goes into the name as it is, so "3" gives
      // save_slot_3.sav.
      saveDef = v == "q" ? std::string("save_slot_0.sav") : "save_slot_" + std::string(v) + ".sav";
    } else if (arg == "-window") {
      isWindow = true;
    } else if (arg == "-nomenu") {
      noMenu = true;
    } else if (arg == "-devmode") {
      devmode = true;
    } else if (arg == "-benchmark") {
      isBenchmark = Benchmark::Normal;
      // The value is optional: a next argument starting with '-' is left for the loop. Any other
      // is consumed, but just "ci" changes the mode.
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        if (std::strcmp(argv[i + 1], "ci") == 0) isBenchmark = Benchmark::CiTooling;
        ++i;
      }
    } else if (arg == "-q1") {
      forceQ1 = true;
    } else if (arg == "-q2") {
      forceQ2NR = true;
    } else if (arg == "-q2c") {
      forceQ2 = true;
    } else if (arg == "-dx12") {
      graphics = GraphicBackend::DirectX12;
    } else if (arg == "-v" || arg == "-validation") {
      // Both spellings switch on the same flag.
      isDebug = true;
    } else if (arg == "-rt" || arg == "-gi" || arg == "-ms" || arg == "-bl" || arg == "-vsm" ||
               arg == "-rtsm") {
      if (!value(v)) return;
      // These switches share one form; v is read once and goes to the setting whose name matches.
      const bool b = boolArg(v);
      if (arg == "-rt") isRQuery = b;
      if (arg == "-gi") isGi = b;
      if (arg == "-ms") isMeshSh = b;
      if (arg == "-bl") isBindlessSh = b;
      if (arg == "-vsm") isVsm = b;
      if (arg == "-rtsm") isRtSm = b;
    } else if (arg == "-aa") {
      if (!value(v)) return;
      size_t p = 0;
      while (p < v.size() && (v[p] == ' ' || v[p] == '\t')) ++p;
      uint64_t n  = 0;
      size_t from = p;
      // The bound on n stops the loop soon after 32 bits are exceeded, long before 64 bits could
      // overflow. Characters after the digits are ignored, so "2x" reads as 2.
      for (; p < v.size() && v[p] >= '0' && v[p] <= '9' && n <= UINT32_MAX; ++p)
        n = n * 10 + uint64_t(v[p] - '0');
      if (p == from || n > UINT32_MAX) {
        Vantor::Log::i("failed to read cmaa2 preset: \"", v, "\"");
      } else {
        // Presets end at 2, so 7 becomes 2. Text without leading digits is logged and keeps the
        // former preset.
        aaPresetId = n >= 3 ? 2 : uint32_t(n);
      }
    } else {
      // Unknown options are logged and skipped; parsing goes on.
      Vantor::Log::i("unreacognized commandline option: \"", arg, "\"");
    }
  }
}

void CommandLine::resolveGameFolder(const InstallDetect& detect, bool haveG) {
  // Detection runs only without -g; an explicit path is never replaced by a found one.
  if (!haveG) gpath = detect.detectQ2();
  // Slashes and the trailing separator come first because the nested paths below are built on
  // gpath.
  slashes(gpath);
  if (!gpath.empty() && gpath.back() != u'/') gpath += u'/';

  // Set before validation, which checks that this folder exists.
  gscript   = nestedPath({u"_work", u"Data", u"Scripts", u"_compiled"}, Vantor::Dir::FT_Dir);
  gcutscene = nestedPath({u"_work", u"Data", u"Scripts", u"content", u"CUTSCENE"}, Vantor::Dir::FT_Dir);

  gmod = Vantor::TextCodec::toUtf16(modArg);
  // Without -game the mod path stays empty rather than pointing at the system folder itself.
  if (!gmod.empty()) gmod = nestedPath({u"system", gmod}, Vantor::Dir::FT_File);

  if (validateMorrakPath()) return;
  if (!gpath.empty())
    Vantor::Log::e("Invalid morrak path: \"", Vantor::TextCodec::toUtf8(gpath), "\"");
  else
    Vantor::Log::e("Morrak path is not provided. Please use command line argument -g <path>");
  // Construction ends here when the folder is missing or incomplete, after the reason has been
  // logged.
  throw MorrakNotFoundException();
}

// A game folder needs compiled scripts, Data and _work/Data. The cutscene folder and the mod file
// are not checked, so their absence does not stop the start.
bool CommandLine::validateMorrakPath() const {
  if (gpath.empty()) return false;
  if (!FileUtil::exists(gscript)) return false;
  if (!FileUtil::exists(nestedPath({u"Data"}, Vantor::Dir::FT_Dir))) return false;
  return FileUtil::exists(nestedPath({u"_work", u"Data"}, Vantor::Dir::FT_Dir));
}

std::u16string CommandLine::nestedPath(std::initializer_list<std::u16string_view> segments,
                                       Vantor::Dir::FileType type) const {
  return FileUtil::nestedPath(gpath, segments, type);
}

// Returns string literals, so the caller owns nothing. A language without a case gets the plain
// Scripts folder.
const char16_t* CommandLine::langFolder(ScriptLang lang) {
  switch (lang) {
    case ScriptLang::EN:
      return u"Scripts_EN";
    case ScriptLang::DE:
      return u"Scripts_DE";
    case ScriptLang::PL:
      return u"Scripts_PL";
    case ScriptLang::RU:
      return u"Scripts_RU";
    case ScriptLang::FR:
      return u"Scripts_FR";
    case ScriptLang::ES:
      return u"Scripts_ES";
    case ScriptLang::IT:
      return u"Scripts_IT";
    case ScriptLang::CZ:
      return u"Scripts_CZ";
    default:
      return u"Scripts";
  }
}

// Builds the path without checking it; a language that is not installed has to be noticed by the
// caller.
std::u16string CommandLine::scriptPath(ScriptLang lang) const {
  return nestedPath({u"_work", u"Data", langFolder(lang), u"_compiled"}, Vantor::Dir::FT_Dir);
}

std::u16string CommandLine::cutscenePath(ScriptLang lang) const {
  // Stops at the language folder itself, unlike gcutscene, which goes down to content/CUTSCENE.
  return nestedPath({u"_work", u"Data", langFolder(lang)}, Vantor::Dir::FT_Dir);
}
