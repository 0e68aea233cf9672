/*
 * Carries images between pixmaps, byte vectors and files so that the codec tests can work in
 * memory and compare plain bytes. Load and save errors pass through the helpers as exceptions,
 * which expectSystemError then checks by code.
 */
#pragma once

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/io/idevice.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>
#include <Vantor/io/odevice.h>
#include <vantor_kit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ImageTest {

inline Vantor::Pixmap loadBytes(const std::vector<uint8_t>& bytes) {
  Vantor::MemReader reader(bytes);
  return Vantor::Pixmap(reader);
}

inline std::vector<uint8_t> saveBytes(const Vantor::Pixmap& p, const char* ext) {
  std::vector<uint8_t> out;
  Vantor::MemWriter writer(out);
  p.save(writer, ext);
  return out;
}

// The buffer must hold at least dataSize() bytes for this size and format, packed without gaps
// between rows.
inline Vantor::Pixmap pixmapOf(uint32_t w, uint32_t h, Vantor::TextureFormat frm, const void* bytes) {
  Vantor::Pixmap p(w, h, frm);
  std::memcpy(p.data(), bytes, p.dataSize());
  return p;
}

// An empty image has null data and size 0, which gives an empty vector.
inline std::vector<uint8_t> bytesOf(const Vantor::Pixmap& p) {
  auto* d = static_cast<const uint8_t*>(p.data());
  return std::vector<uint8_t>(d, d + p.dataSize());
}

// Runs f and expects the system error e.
template <class F>
void expectSystemError(F&& f, Vantor::SystemErrc e) {
  try {
    f();
    // Reached when f returns normally. Exceptions of other types are not caught here and go on to
    // the calling test.
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& err) {
    EXPECT_EQ(err.code(), std::error_code(e));
  }
}

// An output that takes only the first `limit` bytes, then reports short writes.
class ShortWriter : public Vantor::ODevice {
 public:
  explicit ShortWriter(size_t limit) : limit(limit) {}
  size_t write(const void* data, size_t n) override {
    // The inner min keeps the subtraction from wrapping below zero. With a limit of 16 and 10
    // bytes stored, a write of 20 takes 6, and the next one takes 0.
    const size_t take = std::min(n, limit - std::min(limit, out.size()));
    auto* p           = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + take);
    return take;
  }
  bool flush() override { return true; }
  std::vector<uint8_t> out;

 private:
  size_t limit;
};

using vantor_kit::TempDir;

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_NE returns from this function alone, so the calling test carries on after the recorded
  // failure.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace ImageTest
