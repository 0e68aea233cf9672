#pragma once
// The bytes left in a save reader's current entry. The reader tells only whether n bytes are left, so the
// largest such n is found by halving: a few dozen probes where reading byte by byte took a call
// and its checks for every byte.

#include "game/serialize.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace SavesKit {

inline std::vector<uint8_t> entryRest(Serialize& fin) {
  const auto left = [&](uint64_t n) {
    try {
      fin.checkLeft(n);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  uint64_t has = 0, lacks = 1;
  while (left(lacks)) {
    has = lacks;
    lacks *= 2;
  }
  while (lacks - has > 1) {
    const uint64_t mid        = has + (lacks - has) / 2;
    (left(mid) ? has : lacks) = mid;
  }
  std::vector<uint8_t> out(has);
  if (has > 0) fin.readBytes(out.data(), out.size());
  return out;
}

}  // namespace SavesKit
