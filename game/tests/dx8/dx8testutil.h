#pragma once

#include "musicplayer/riff.h"

#include <sonvek_kit/riffbuilder.h>

#include <stdexcept>
#include <string>

namespace dx8test {

// The runtime error's message of f, empty when nothing is thrown.
template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Parses T from a whole file held in bytes.
template <class T>
T parse(const sonvek_kit::Bytes& bytes) {
  Dx8::Riff r(bytes.data(), bytes.size());
  return T(r);
}

}  // namespace dx8test
