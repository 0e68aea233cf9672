/*
 * Plays the looping range and colour keys of one light. Each setter stores either a fixed value or
 * a list of keys with a period in milliseconds per key, and a period of 0 means that nothing runs.
 * The update step takes the world time, subtracts the light's offset and writes the current range
 * and colour. A list of two or more keys leaves those current values alone until the next update.
 */
#include "lightsource.h"

#include <skarda/vecmath.h>

#include <algorithm>
#include <cmath>

namespace {

// Key k of a looping list and how far the time has gone towards the next one.
struct KeyPos {
  size_t at;
  size_t next;
  // Stays 0 for stepped lists, so the blend in update then gives the key itself.
  float a;
};

// Needs a non-zero period and count, which update checks first. With t = 250, period = 100 and n =
// 3, k is 2: the result is key 2, next key 0 and, when smooth, a = 0.5, so the last key blends
// back into the first without a jump.
KeyPos keyAt(uint64_t t, uint64_t period, size_t n, bool smooth) {
  const uint64_t k = t / period;
  const float a    = smooth ? float(t % period) / float(period) : 0.f;
  return KeyPos{size_t(k % n), size_t((k + 1) % n), a};
}

}  // namespace

uint64_t LightSource::periodOf(float fps) {
  if (!std::isfinite(fps) || fps <= 0) return 0;
  const double p = 1000.0 / double(fps);
  // A rate so low that the period leaves the integer range cannot run either.
  if (!(p < 1.8e19)) return 0;
  // Truncates: 30 keys a second give 33 ms, and a rate above 1000 gives 0, which also stops the
  // animation.
  return uint64_t(p);
}

void LightSource::setDir(const Vantor::Vec3& d) {
  const float len = d.length();
  // A zero vector stays zero instead of being divided by its length.
  ldir            = len > 0 ? Vantor::Vec3(d.x / len, d.y / len, d.z / len) : Vantor::Vec3();
}

void LightSource::setColor(const Vantor::Vec3& c) {
  clr                = c;
  curClr             = c;
  // The old key list stays allocated, but a period of 0 makes update and effectPrefferedTime
  // ignore it.
  colorAniListFpsInv = 0;
}

void LightSource::setColorKeys(std::vector<Vantor::Vec3>&& keys, float fps, bool smooth) {
  colorSmooth = smooth;
  if (keys.empty()) {
    colorAniListFpsInv = 0;
    return;
  }
  // One key is a constant, so the light does not count as dynamic.
  if (keys.size() == 1) {
    clr                = keys[0];
    curClr             = keys[0];
    colorAniListFpsInv = 0;
    return;
  }
  colorAniList       = std::move(keys);
  colorAniListFpsInv = periodOf(fps);
}

void LightSource::setColor(const std::vector<Vantor::Vec3>& keys, float fps, bool smooth) {
  if (keys.empty()) {
    clr    = Vantor::Vec3();
    curClr = Vantor::Vec3();
  }
  setColorKeys(std::vector<Vantor::Vec3>(keys), fps, smooth);
}

void LightSource::setColor(const std::vector<skarda::Color>& keys, float fps, bool smooth) {
  std::vector<Vantor::Vec3> v;
  v.reserve(keys.size());
  for (const skarda::Color& c : keys) v.emplace_back(float(c.r) / 255.f, float(c.g) / 255.f, float(c.b) / 255.f);
  setColorKeys(std::move(v), fps, smooth);
}

void LightSource::setColor(const std::vector<uint32_t>& keys, float fps, bool smooth) {
  std::vector<Vantor::Vec3> v;
  v.reserve(keys.size());
  // The lowest byte goes to x and the top byte is ignored: 0x00FF8000 gives about (0, 0.5, 1).
  for (uint32_t c : keys)
    v.emplace_back(float(c & 0xFF) / 255.f, float((c >> 8) & 0xFF) / 255.f, float((c >> 16) & 0xFF) / 255.f);
  setColorKeys(std::move(v), fps, smooth);
}

void LightSource::setRange(float r) {
  rgn            = r;
  curRgn         = r;
  rangeAniFPSInv = 0;
}

void LightSource::setRange(const std::vector<float>& keys, float base, float fps, bool smooth) {
  rangeSmooth = smooth;
  if (keys.size() == 1) {
    rgn            = base * keys[0];
    curRgn         = rgn;
    rangeAniFPSInv = 0;
    return;
  }
  rangeAniScale.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) rangeAniScale[i] = keys[i] * base;
  if (keys.empty()) {
    rangeAniFPSInv = 0;
    return;
  }
  rangeAniFPSInv = periodOf(fps);
  // The largest key, so range() bounds what update can reach: base 200 with keys 0.5 and 1 gives
  // 200. It is also the range shown when the rate gives no period.
  rgn            = *std::max_element(rangeAniScale.begin(), rangeAniScale.end());
}

void LightSource::update(uint64_t time) {
  // Times before the offset hold the first key; the unsigned difference would wrap otherwise.
  const uint64_t t = time > timeOff ? time - timeOff : 0;

  if (rangeAniFPSInv == 0 || rangeAniScale.empty()) {
    curRgn = rgn;
  } else {
    const KeyPos k = keyAt(t, rangeAniFPSInv, rangeAniScale.size(), rangeSmooth);
    curRgn         = rangeAniScale[k.at] + (rangeAniScale[k.next] - rangeAniScale[k.at]) * k.a;
  }

  if (colorAniListFpsInv == 0 || colorAniList.empty()) {
    curClr = clr;
  } else {
    const KeyPos k          = keyAt(t, colorAniListFpsInv, colorAniList.size(), colorSmooth);
    const Vantor::Vec3& c0  = colorAniList[k.at];
    const Vantor::Vec3& c1  = colorAniList[k.next];
    curClr                  = Vantor::Vec3(c0.x + (c1.x - c0.x) * k.a, c0.y + (c1.y - c0.y) * k.a,
                                           c0.z + (c1.z - c0.z) * k.a);
  }
}

uint64_t LightSource::effectPrefferedTime() const {
  const uint64_t c = uint64_t(colorAniList.size()) * colorAniListFpsInv;
  const uint64_t r = uint64_t(rangeAniScale.size()) * rangeAniFPSInv;
  // The longer of the two loops, 0 when neither runs: 4 colour keys of 100 ms and 3 range keys of
  // 200 ms give 600.
  return std::max(c, r);
}
