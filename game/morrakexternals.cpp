/*
 * Registers the native functions that scripts may call and implements the general ones: text and
 * number conversion, random numbers, screen messages, videos and debug output. Each registered
 * lambda only forwards to a method, so behaviour is changed in the method and the script-side
 * signature in the lambda. Messages and videos leave at once through the on... handlers, whereas a
 * chapter screen is stored with a flag for a later step. Script calls without a handler end in
 * notImplementedRoutine.
 */
#include "morrak.h"

#include "resources.h"

#include <Vantor/system/systemapi.h>
#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <cmath>
#include <cstdio>

// Many of the lambdas capture this object, so it must outlive the machine they are registered on.
void Morrak::setupVmCommonApi(skarda::DaedalusVm& vm) {
  // The fallback receives the name of the external, which lets one routine serve all the
  // unregistered ones.
  vm.register_default_external(std::function<void(std::string_view)>(notImplementedRoutine));

  // A script that does not declare one of these classes is simply skipped.
  for (const char* cls : {"C_SVM", "C_FIGHTAI"}) {
    if (skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(cls)) vm.register_as_opaque(sym);
  }

  using sv = std::string_view;
  vm.register_external("concatstrings", [](sv a, sv b) { return concatstrings(a, b); });
  vm.register_external("inttostring", [](int v) { return inttostring(v); });
  vm.register_external("floattostring", [](float v) { return floattostring(v); });
  vm.register_external("inttofloat", [](int v) { return inttofloat(v); });
  vm.register_external("floattoint", [](float v) { return floattoint(v); });
  vm.register_external("hlp_strcmp", [](sv a, sv b) { return hlp_strcmp(a, b); });
  vm.register_external("hlp_random", [this](int max) { return hlp_random(max); });
  vm.register_external("introducechapter", [this](sv title, sv subtitle, sv img, sv sound, int time) {
    introducechapter(title, subtitle, img, sound, time);
  });
  vm.register_external("playvideo", [this](sv name) { return playvideo(name); });
  vm.register_external("playvideoex",
                       [this](sv name, bool blend, bool exit) { return playvideoex(name, blend, exit); });
  vm.register_external("printscreen", [this](sv msg, int x, int y, sv font, int time) {
    return printscreen(msg, x, y, font, time);
  });
  vm.register_external("printdialog", [this](int nr, sv msg, int x, int y, sv font, int time) {
    return printdialog(nr, msg, x, y, font, time);
  });
  vm.register_external("print", [this](sv msg) { print(msg); });

  vm.register_external("doc_create", [this]() { return doc_create(); });
  vm.register_external("doc_createmap", [this]() { return doc_createmap(); });
  vm.register_external("doc_setpage",
                       [this](int h, int page, sv img, int scale) { doc_setpage(h, page, img, scale); });
  vm.register_external("doc_setpages", [this](int h, int count) { doc_setpages(h, count); });
  vm.register_external("doc_printline", [this](int h, int page, sv text) { doc_printline(h, page, text); });
  vm.register_external("doc_printlines", [this](int h, int page, sv text) { doc_printlines(h, page, text); });
  vm.register_external("doc_setmargins", [this](int h, int page, int l, int t, int r, int b, int mul) {
    doc_setmargins(h, page, l, t, r, b, mul);
  });
  vm.register_external("doc_setfont", [this](int h, int page, sv font) { doc_setfont(h, page, font); });
  vm.register_external("doc_setlevel", [this](int h, sv level) { doc_setlevel(h, level); });
  vm.register_external("doc_setlevelcoords",
                       [this](int h, int l, int t, int r, int b) { doc_setlevelcoords(h, l, t, r, b); });
  vm.register_external("doc_show", [this](int h) { doc_show(h); });

  vm.register_external("exitgame", [this]() { exitgame(); });
  vm.register_external("printdebug", [this](sv msg) { printdebug(msg); });
  vm.register_external("printdebugch", [this](int ch, sv msg) { printdebugch(ch, msg); });
  vm.register_external("printdebuginst", [this](sv msg) { printdebuginst(msg); });
  vm.register_external("printdebuginstch", [this](int ch, sv msg) { printdebuginstch(ch, msg); });
}

// Space for both parts is reserved up front, so the appends do not have to grow the string.
std::string Morrak::concatstrings(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

std::string Morrak::inttostring(int v) {
  return std::to_string(v);
}

std::string Morrak::floattostring(float v) {
  // Large values need far more than a fixed buffer: ask for the length first.
  const double d = v;
  // With no buffer and size 0, snprintf writes nothing and returns the length needed: 1.5 gives 8,
  // for `1.500000`.
  const int n    = std::snprintf(nullptr, 0, "%f", d);
  // A negative length reports a formatting error; the script then gets an empty string.
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  // The size has to include the terminator, which lands on the string's own closing null. Passing
  // only out.size() would cut off the last digit.
  std::snprintf(out.data(), out.size() + 1, "%f", d);
  return out;
}

// A float holds 24 significant bits, so large values are rounded: 16777217 becomes 16777216.
float Morrak::inttofloat(int v) {
  return float(v);
}

// Truncates towards zero, so -2.7 gives -2. The range test is negated because NaN fails both
// comparisons and must take the early return too. The upper bound is exclusive: 2147483648 is one
// past the largest int.
int Morrak::floattoint(float v) {
  // Converting NaN or a value outside the int range is undefined; the script sees the int minimum.
  if (!(v >= -2147483648.f && v < 2147483648.f)) return INT32_MIN;
  return int(v);
}

// True means equal, unlike the C function of similar name. The comparison is exact, including
// letter case.
bool Morrak::hlp_strcmp(std::string_view a, std::string_view b) {
  return a == b;
}

// Yields 0 to max - 1, so 10 gives 0 to 9. A max of zero or less counts as 1, which avoids a
// division by zero and returns 0. Working unsigned keeps the remainder from being negative.
int Morrak::hlp_random(int max) {
  const uint32_t x = uint32_t(randGen());
  const uint32_t m = max >= 1 ? uint32_t(max) : 1u;
  return int(x % m);
}

// Shows nothing itself. A second call made while the first is still pending overwrites it, as
// there is room for one chapter only.
void Morrak::introducechapter(std::string_view title, std::string_view subtitle, std::string_view img,
                              std::string_view sound, int time) {
  chapter.title    = title;
  chapter.subtitle = subtitle;
  chapter.img      = img;
  chapter.sound    = sound;
  chapter.time     = time;
  // Set last, once the fields it announces are filled.
  pendingChapter   = true;
}

// The result is true whatever the handler does, so a script cannot learn from it whether the video
// played.
bool Morrak::playvideo(std::string_view name) {
  onVideo(name);
  return true;
}

// Blend and exit flags are accepted to match the script signature but have no effect.
bool Morrak::playvideoex(std::string_view name, bool /*screenBlend*/, bool /*exitSession*/) {
  onVideo(name);
  return true;
}

// The font name is resolved here, with the normal type and scale 1, so the handler receives a
// ready font. Scripts get false on each call.
bool Morrak::printscreen(std::string_view msg, int posx, int posy, std::string_view font, int timesec) {
  const VykFont& fnt = Resources::font(font, Resources::Normal, 1.f);
  onPrintScreen(msg, posx, posy, timesec, fnt);
  return false;
}

// The dialog number is ignored; the message takes the same path as printscreen.
bool Morrak::printdialog(int /*dialognr*/, std::string_view msg, int posx, int posy, std::string_view font,
                         int timesec) {
  return printscreen(msg, posx, posy, font, timesec);
}

void Morrak::print(std::string_view msg) {
  onPrint(msg);
}

void Morrak::exitgame() {
  Vantor::Log::i("Exiting, by script call (`exitgame`)");
  Vantor::SystemApi::exit();
}

// Debug text is logged only when the version info says game 2; otherwise the call does nothing.
void Morrak::printdebug(std::string_view msg) {
  if (vinfo.game != 2) return;
  Vantor::Log::d("[zspy]: ", msg);
}

void Morrak::printdebugch(int ch, std::string_view msg) {
  if (vinfo.game != 2) return;
  Vantor::Log::d("[zspy,", int32_t(ch), "]: ", msg);
}

// Same output as printdebug, including its game check.
void Morrak::printdebuginst(std::string_view msg) {
  printdebug(msg);
}

void Morrak::printdebuginstch(int ch, std::string_view msg) {
  printdebugch(ch, msg);
}

void Morrak::notImplementedRoutine(std::string_view fn) {
  // Reported once per run, whichever machine calls it; a game script may run on the loading thread.
  static std::mutex sync;
  static std::set<std::string, std::less<>> reported;
  std::lock_guard guard(sync);
  // emplace tests and records the name in one step under the lock, so two threads that hit the
  // same name first still produce one log line.
  if (!reported.emplace(fn).second) return;
  Vantor::Log::e("not implemented call [", fn, "]");
}
