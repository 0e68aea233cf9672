#pragma once

#include "game/globaleffects.h"

#include <cstdint>
#include <memory>

// A handle of a running screen or time effect. Dropping any handle of an effect ends the effect:
// whoever started it decides how long it runs, not the last holder.
class GlobalFx {
 public:
  GlobalFx() = default;
  explicit GlobalFx(const std::shared_ptr<GlobalEffects::Effect>& h) : h(h) {}
  GlobalFx(GlobalFx&& other) noexcept : h(std::move(other.h)) {}
  GlobalFx& operator=(GlobalFx&& other) noexcept {
    std::swap(h, other.h);
    return *this;
  }
  GlobalFx(const GlobalFx&)            = delete;
  GlobalFx& operator=(const GlobalFx&) = delete;
  ~GlobalFx() {
    if (h != nullptr) h->stop();
  }

  bool isEmpty() const { return h == nullptr; }
  // The shared effect, for its starter to set its times; null when empty.
  GlobalEffects::Effect* effect() const { return h.get(); }
  uint64_t effectPrefferedTime() const {
    if (h == nullptr) return 0;
    return h->timeLen == uint64_t(-1) ? h->timeLoop : h->timeLen;
  }

 private:
  std::shared_ptr<GlobalEffects::Effect> h;
};
