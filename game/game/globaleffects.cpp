/*
 * Creates, ages and applies the effects that act on a whole world. Script parameters arrive as
 * strings; each add function parses them into a typed object, puts it in the list of its kind and
 * wraps it in a GlobalFx. startEffect then stamps start and end from the world's tick count, and
 * tick drops what has its end behind that clock. In between, scaleTime, morph, shake and scrBlend
 * walk the lists to change a time step, a projection, an offset and the screen.
 */
#include "globaleffects.h"

#include "resources.h"
#include "world/objects/globalfx.h"
#include "world/world.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

namespace {

constexpr std::string_view kSlowTime    = "time.slw";
constexpr std::string_view kScreenBlend = "screenblend.scx";
constexpr std::string_view kMorph       = "morph.fov";
constexpr std::string_view kQuake       = "earthquake.eqk";

// A factor this large already stops nothing and still keeps dt · mul far from wrapping.
constexpr double kMaxSlowFactor = 1e6;

// Like the library's number conversions: leading blanks, the longest numeric prefix; nothing read,
// or a value out of range, is no number. Never throws, so script text cannot end the program.
std::optional<float> toFloat(const std::string& s) {
  const char* b = s.c_str();
  char* e       = nullptr;
  // strtof sets errno on a range error but does not reset it, so a stale ERANGE would reject a
  // good number.
  errno         = 0;
  // "2.5x" reads as 2.5. "inf" and "nan" are read as numbers too, so callers that need a finite
  // value test for it.
  const float v = std::strtof(b, &e);
  if (e == b || errno == ERANGE) return std::nullopt;
  return v;
}

std::optional<long> toInt(const std::string& s) {
  const char* b = s.c_str();
  char* e       = nullptr;
  errno         = 0;
  const long v  = std::strtol(b, &e, 10);
  if (e == b || errno == ERANGE) return std::nullopt;
  return v;
}

void badParam(std::string_view kind, size_t i, const std::string& text) {
  Vantor::Log::e("invalid ", kind, " parameter [", uint32_t(i), "]: \"", text, "\"");
}

// Reads up to n floats, each where the previous stopped; the count read and the values.
size_t readFloats(std::string_view text, float* out, size_t n, bool& secondEmpty) {
  // A string_view need not end in a zero byte, which strtof relies on; hence the copy.
  const std::string s(text);
  const char* at = s.c_str();
  size_t got     = 0;
  secondEmpty    = false;
  for (size_t i = 0; i < n; ++i) {
    char* e       = nullptr;
    const float v = std::strtof(at, &e);
    // The position stays put after a failed read, so the later ones fail as well and give 0: "255
    // 128" fills 255, 128, 0, 0 and returns 2.
    if (e == at) {
      out[i] = 0;
      if (i == 1) secondEmpty = true;
      continue;
    }
    out[i] = v;
    at     = e;
    ++got;
  }
  return got;
}

uint64_t secondsToMs(float s) {
  // Written as a negation so that NaN gives 0 as well as zero and negative seconds do.
  if (!(s > 0)) return 0;
  const double ms = double(s) * 1000.0;
  // Converting a double beyond 64 bits is undefined; 1.8e19 lies just below that limit.
  return ms >= 1.8e19 ? uint64_t(-1) : uint64_t(ms);
}

}  // namespace

uint64_t GlobalEffects::now() const {
  return owner.tickCount();
}

GlobalFx GlobalEffects::startEffect(std::string_view what, uint64_t len, const std::string* argv, size_t argc) {
  GlobalFx fx = create(what, argv, argc);
  Effect* e   = fx.effect();
  if (e == nullptr) return fx;
  const uint64_t t = now();
  e->timeStart     = t;
  if (len > 0) {
    e->timeUntil = t + len;
    e->timeLen   = len;
  } else {
    // All ones is never below the clock, so tick keeps the effect until it is stopped.
    e->timeUntil = uint64_t(-1);
    e->timeLen   = uint64_t(-1);
  }
  return fx;
}

GlobalFx GlobalEffects::create(std::string_view what, const std::string* argv, size_t argc) {
  // The add functions index argv only below argc, so a null array must count as empty.
  if (argv == nullptr) argc = 0;
  if (what == kSlowTime) return addSlowTime(argv, argc);
  if (what == kScreenBlend) return addScreenBlend(argv, argc);
  if (what == kMorph) return addMorphFov(argv, argc);
  if (what == kQuake) return addEarthQuake(argv, argc);
  return GlobalFx();
}

GlobalFx GlobalEffects::addSlowTime(const std::string* argv, size_t argc) {
  float factor = 1;
  // The second parameter is only checked for being a number; the first alone sets the factor, and
  // a rejected one leaves it at 1.
  for (size_t i = 0; i < std::min<size_t>(argc, 2); ++i) {
    const auto v = toFloat(argv[i]);
    // A factor of zero, below it or not a number would stop or break the clock for good.
    const bool bad = !v.has_value() || (i == 0 && !(std::isfinite(*v) && *v > 0));
    if (bad) {
      badParam(kSlowTime, i, argv[i]);
      continue;
    }
    if (i == 0) factor = *v;
  }
  auto e = std::make_shared<SlowTime>();
  // Thousandths: 0.5 gives 500 of 1000. A factor such as 0.0001 would truncate to 0 and halt the
  // clock, so 1 is the least.
  e->mul = std::max<uint64_t>(1, uint64_t(std::min<double>(factor, kMaxSlowFactor) * 1000.0));
  e->div = 1000;
  timeEff.push_back(e);
  return GlobalFx(e);
}

GlobalFx GlobalEffects::addScreenBlend(const std::string* argv, size_t argc) {
  auto e = std::make_shared<ScreenBlend>();
  // In order: loop seconds, colour, fade seconds, texture and frames per second. A missing or
  // rejected number keeps the member's default.
  if (argc > 0) {
    if (auto v = toFloat(argv[0]); v.has_value() && std::isfinite(*v))
      e->loop = *v;
    else
      badParam(kScreenBlend, 0, argv[0]);
  }
  if (argc > 1) e->cl = parseColor(argv[1]);
  if (argc > 2) {
    if (auto v = toFloat(argv[2]); v.has_value() && std::isfinite(*v))
      e->inout = *v;
    else
      badParam(kScreenBlend, 2, argv[2]);
  }
  if (argc > 3) e->frames = Resources::loadTextureAnim(argv[3]);
  if (argc > 4) {
    // A negative rate would turn into a huge one as size_t.
    if (auto v = toInt(argv[4]); v.has_value() && *v >= 0)
      e->fps = size_t(*v);
    else
      badParam("screen-blend", 4, argv[4]);
  }
  e->timeLoop = secondsToMs(e->loop);
  scrEff.push_back(e);
  return GlobalFx(e);
}

GlobalFx GlobalEffects::addMorphFov(const std::string* argv, size_t argc) {
  auto e           = std::make_shared<Morph>();
  // Parameter i goes to fields[i], so this order is the script's parameter order.
  float* fields[4] = {&e->amplitude, &e->speed, &e->baseX, &e->baseY};
  for (size_t i = 0; i < std::min<size_t>(argc, 4); ++i) {
    if (auto v = toFloat(argv[i]); v.has_value() && std::isfinite(*v))
      *fields[i] = *v;
    else
      badParam(kMorph, i, argv[i]);
  }
  morphEff.push_back(e);
  return GlobalFx(e);
}

GlobalFx GlobalEffects::addEarthQuake(const std::string* argv, size_t argc) {
  if (argc < 3) return GlobalFx();
  auto e = std::make_shared<Quake>();
  if (auto v = toFloat(argv[0]); v.has_value() && std::isfinite(*v))
    e->first = *v;
  else
    badParam(kQuake, 0, argv[0]);
  if (auto v = toFloat(argv[1]); v.has_value() && std::isfinite(*v))
    e->loop = *v;
  else
    badParam(kQuake, 1, argv[1]);
  e->off      = parseVec3(argv[2]);
  e->timeLoop = secondsToMs(e->loop);
  quakeEff.push_back(e);
  return GlobalFx(e);
}

void GlobalEffects::stopEffect(std::string_view visName) {
  // Emptying the list ends the effects at once, while Effect::stop waits for the next tick.
  if (visName == kSlowTime) timeEff.clear();
  if (visName == kScreenBlend) scrEff.clear();
  if (visName == kMorph) morphEff.clear();
  if (visName == kQuake) quakeEff.clear();
}

void GlobalEffects::tick(uint64_t /*dt*/) {
  const uint64_t t = now();
  auto drop        = [t](auto& list) {
    // Strictly less: an effect that ends at 7000 survives a tick at 7000 and goes at 7001.
    std::erase_if(list, [t](const auto& e) { return e->timeUntil < t; });
  };
  drop(timeEff);
  drop(scrEff);
  drop(morphEff);
  drop(quakeEff);
}

void GlobalEffects::scaleTime(uint64_t& dt) {
  for (auto& e : timeEff) {
    // The remainder keeps short steps exact: at half speed two steps of 15 give 7 (7500, rest 500)
    // and then 8 (8000, rest 0). Several effects multiply, as each scales the result of the one
    // before.
    const uint64_t x = dt * e->mul + e->timeWrldRem;
    e->timeWrldRem   = x % e->div;
    dt               = x / e->div;
  }
}

void GlobalEffects::morph(Vantor::Matrix4x4& proj) {
  const double pi = std::numbers::pi;
  for (auto& e : morphEff) {
    const uint64_t t = now() - e->timeStart;
    const double A   = double(e->amplitude) * 0.075;
    // Two sines with periods of 5 and 9 seconds. The shift by half a period makes both 0 at the
    // start, so the pulse sets in without a jump; a peaks at t = 1250.
    const double a   = std::sin(pi * (2.0 * double((t + 2500) % 5000) / 5000.0 - 1.0));
    const double b   = std::sin(pi * (2.0 * double((t + 4500) % 9000) / 9000.0 - 1.0));
    // a stretches one axis while it squeezes the other, b scales both alike.
    const float k0   = float((1 + A * a) * (1 + A * b));
    const float k1   = float((1 - A * a) * (1 + A * b));
    for (int r = 0; r < 4; ++r) {
      proj[0][r] *= k0;
      proj[1][r] *= k1;
    }
  }
}

void GlobalEffects::shake(Vantor::Vec3& out) {
  const double pi = std::numbers::pi;
  for (auto& e : quakeEff) {
    const uint64_t t = now() - e->timeStart;
    // A quake gives a new offset only when more than 10 ms have passed since its last one.
    if (e->tLast + 10 >= t) continue;
    e->tLast       = t;
    const float u1 = float(std::rand() % 1000) / 1000.f;
    const float u2 = float(std::rand() % 1000) / 1000.f;
    const float u3 = float(std::rand() % 1000) / 1000.f;
    // The middle of the 0.25 to 1 range that a looping quake swings through.
    float k        = 0.625f;
    if (e->timeLoop != 0) {
      // With a loop of 2000 ms k starts at 0.625, reaches 1 at 500 ms and falls to 0.25 at 1500
      // ms.
      const double ph = 2.0 * double((t + e->timeLoop / 2) % e->timeLoop) / double(e->timeLoop) - 1.0;
      k               = float((0.5 * std::sin(pi * ph) + 0.5) * 0.75 + 0.25);
    }
    e->last = Vantor::Vec3((2 * u1 - 1) * e->off.x * k, (2 * u2 - 1) * e->off.y * k, (2 * u3 - 1) * e->off.z * k);
    // Offsets are not added up: of several due quakes the last in the list wins.
    out     = e->last;
  }
}

float GlobalEffects::blendFade(const ScreenBlend& e, uint64_t now) {
  if (!(e.inout > 0)) return 1;
  const double since = now >= e.timeStart ? double(now - e.timeStart) : 0.0;
  // A stopped blend (timeUntil 0) or one past its end paints nothing rather than wrapping around.
  const double left = e.timeUntil >= now ? double(e.timeUntil - now) : 0.0;
  const double fin  = std::min(since / 1000.0 / e.inout, 1.0);
  const double fout = std::min(left / 1000.0 / e.inout, 1.0);
  // The smaller ramp wins. With inout 2, 500 ms after the start gives 0.25 and 1000 ms before the
  // end 0.5; a blend of only 2 seconds never gets above 0.5.
  return float(std::min(fin, fout));
}

size_t GlobalEffects::blendFrame(const ScreenBlend& e, uint64_t now) {
  if (e.fps == 0 || e.frames.empty()) return 0;
  const uint64_t since = now >= e.timeStart ? now - e.timeStart : 0;
  // At 10 fps with 4 frames, 250 ms shows frame 2 and 450 ms is back at frame 0.
  return size_t((since * e.fps / 1000) % e.frames.size());
}

void GlobalEffects::scrBlend(Vantor::Painter& p, const Vantor::Rect& rect) const {
  const uint64_t t = now();
  for (const auto& e : scrEff) {
    Vantor::Color c = e->cl;
    c.set(c.r(), c.g(), c.b(), c.a() * blendFade(*e, t));
    if (e->frames.empty() || e->frames[blendFrame(*e, t)] == nullptr) {
      p.setBrush(Vantor::Brush(c, Vantor::Painter::Alpha));
    } else {
      const Vantor::Texture2d& tex = *e->frames[blendFrame(*e, t)];
      // A texture keeps its own colours; of the blend's colour only the faded alpha is used.
      p.setBrush(Vantor::Brush(tex, Vantor::Color(1, 1, 1, c.a()), Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
    }
    p.drawRect(rect.x, rect.y, rect.w, rect.h, 0, 0, p.brush().w(), p.brush().h());
  }
}

Vantor::Color GlobalEffects::parseColor(std::string_view s) {
  float v[4];
  bool single = false;
  readFloats(s, v, 4, single);
  // A single number is an opaque grey: "128" gives about 0.5 in each channel.
  if (single) return Vantor::Color(v[0] / 255.f, v[0] / 255.f, v[0] / 255.f, 1);
  return Vantor::Color(v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f);
}

Vantor::Vec3 GlobalEffects::parseVec3(std::string_view s) {
  float v[3];
  bool single = false;
  readFloats(s, v, 3, single);
  // A single number applies to all three axes.
  if (single) return Vantor::Vec3(v[0], v[0], v[0]);
  return Vantor::Vec3(v[0], v[1], v[2]);
}
