// Writes the first corpus of fuzz_skarda_stream: operation sequences over small streams holding
// numbers, text lines and bounding boxes.
#include "seedfolder.h"

#include <skarda_kit/byte_writer.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

using skarda_kit::ByteWriter;

namespace {
// The layout is a count byte, the operation bytes and then the body. The count must fit one byte,
// so a sequence can have at most 255 operations; the strings seed starts with 8.
void save(const std::filesystem::path& dir, const char* name, std::initializer_list<std::uint8_t> ops,
          const ByteWriter& body) {
  ByteWriter w;
  w.u8(static_cast<std::uint8_t>(ops.size()));
  for (auto op : ops) w.u8(op);
  w.bytes(body.data());
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.data().data()), static_cast<std::streamsize>(w.size()));
}

// Fifteen floats running 0, 1, 2, 3, 0 and so on, then the child count: 15 * 4 + 2 = 62 bytes per
// box.
void obb(ByteWriter& w, std::uint16_t children) {
  for (int i = 0; i < 15; ++i) w.f32(float(i % 4));
  w.u16(children);
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  ByteWriter numbers;
  // The first four values take 4 + 4 + 2 + 1 = 11 bytes, so the sixteen floats behind them start
  // at an odd offset.
  numbers.u32(0x01020304).f32(1.5f).u16(7).u8(9);
  for (int i = 1; i <= 16; ++i) numbers.f32(float(i));
  save(dir, "numbers", {4, 5, 2, 0, 8, 9, 15, 0xFC, 4}, numbers);

  ByteWriter lines;
  lines.text("first\r\n\r\n  second\nthird").u8(0).text("after nul");
  save(dir, "lines", {10, 10, 11, 11, 13, 0, 11, 12, 5}, lines);

  ByteWriter boxes;
  // The child counts 2, 1, 0 and 0 add up to 3, one less than the four boxes, so they form one
  // complete tree with the first box as its root.
  obb(boxes, 2);
  obb(boxes, 1);
  obb(boxes, 0);
  obb(boxes, 0);
  boxes.u32(2009).u16(1).u16(2).u16(3).u16(4).u16(5).u16(0);
  save(dir, "boxes", {18, 16, 13, 0, 19, 17}, boxes);

  ByteWriter strings;
  strings.text("abcdefgh");
  save(dir, "strings", {12, 8, 12 | 0x80, 200, 14, 0xFE, 12, 20}, strings);
  return 0;
}
