/*
 * Small helpers that build byte vectors, so a test can join an expected record piece by piece with
 * + and compare it whole.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// "04 03 02 01" as bytes.
inline std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string b;
  while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
  return out;
}

// Copies the object's memory as it lies, so the byte order is the machine's own.
template <class T>
std::vector<uint8_t> rawBytes(const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return std::vector<uint8_t>(p, p + sizeof(v));
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
