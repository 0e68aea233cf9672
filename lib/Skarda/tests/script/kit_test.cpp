// The builder and assembler against bytes written out by hand, so that a mistake made alike in
// the kit and in the loader still shows.
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda_kit::ByteWriter;
using skarda_kit::ScriptAssembler;
using skarda_kit::ScriptBuilder;

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> v;
  for (int b : values) v.push_back(std::byte(b));
  return v;
}

TEST(ScriptBuilder, WritesTheFileLayoutByteForByte) {
  ScriptBuilder s;
  s.version = 0x50;
  s.int_const("A", {7, -1});
  s.class_("C", 12);
  s.member("C", "M", DaedalusDataType::STRING, 2, 8);
  s.function("F", DaedalusDataType::INT);
  s.code().label("F").pushi(5).op(DaedalusOpcode::RSR);

  ByteWriter w;
  w.u8(0x50).u32(4).u32(0).u32(1).u32(2).u32(3);
  // A: has-name, "A\n", offset word 0, properties 2 | INT << 12 | CONST << 16, five words, values, parent.
  w.u32(1).text("A\n").u32(0).u32(2 | 2 << 12 | 1 << 16).u32(0).u32(0).u32(0).u32(0).u32(0);
  w.i32(7).i32(-1).i32(-1);
  // C: class size 12 in the offset word, one member, class offset 0, no parent.
  w.u32(1).text("C\n").u32(12).u32(1 | 4 << 12).u32(0).u32(0).u32(0).u32(0).u32(0).i32(0).i32(-1);
  // C.M: member offset 8, count 2, STRING, MEMBER; no value; parent 1.
  w.u32(1).text("C.M\n").u32(8).u32(2 | 3 << 12 | 4 << 16).u32(0).u32(0).u32(0).u32(0).u32(0).i32(1);
  // F: return type INT, CONST | RETURN, address 0.
  w.u32(1).text("F\n").u32(2).u32(0 | 5 << 12 | 3 << 16).u32(0).u32(0).u32(0).u32(0).u32(0).i32(0).i32(-1);
  w.u32(6).bytes(bytes({64, 5, 0, 0, 0, 60}));

  EXPECT_EQ(s.build(), w.data());
}

TEST(ScriptBuilder, DamageOverridesTheirWords) {
  ScriptBuilder s;
  s.symbol_count = 0xFFFFFFFF;
  s.code_size    = 9;
  s.nameless(DaedalusDataType::VOID);
  s.record(0).high_bits     = 0x3FF;
  s.record(0).has_name_word = 5;
  s.record(0).parent_word   = 0x0AFFFFFF;
  s.record(0).source        = {0xFFFFFFFF, 1, 2, 3, 4};

  ByteWriter w;
  w.u8(0x32).u32(0xFFFFFFFF).u32(0);
  w.u32(5).u32(0).u32(0xFFC00000).u32(0xFFFFFFFF).u32(1).u32(2).u32(3).u32(4).u32(0x0AFFFFFF);
  w.u32(9);
  EXPECT_EQ(s.build(), w.data());
  EXPECT_EQ(skarda_kit::truncated(s.build(), 3), bytes({0x32, 0xFF, 0xFF}));
}

TEST(ScriptAssembler, EmitsEachOperandFormAndPatchesLabelsAndSymbols) {
  ScriptBuilder s;
  s.int_var("X");
  s.int_var("Y", 3);
  auto& a = s.code();
  a.label("TOP")
      .op(DaedalusOpcode::ADD)
      .pushv("Y")
      .pushvv("Y", 2)
      .bz("END")
      .bl("TOP")
      .b("END")
      .pushvi("X")
      .gmovi("Y")
      .be("X")
      .pushi(-2)
      .raw({0xEE})
      .label("END")
      .op(DaedalusOpcode::RSR);
  EXPECT_EQ(a.address(), 49U);
  EXPECT_EQ(a.label_address("END"), 48U);
  const auto code = a.assemble([](std::string_view n) -> std::optional<std::uint32_t> {
    if (n == "X") return 0;
    if (n == "Y") return 1;
    return std::nullopt;
  });
  EXPECT_EQ(code, bytes({0,                                // ADD
                         65,   1,    0,    0,    0,        // PUSHV Y
                         245,  1,    0,    0,    0,    2,  // PUSHVV Y, 2
                         76,   48,   0,    0,    0,        // BZ END
                         61,   0,    0,    0,    0,        // BL TOP
                         75,   48,   0,    0,    0,        // B END
                         67,   0,    0,    0,    0,        // PUSHVI X
                         80,   1,    0,    0,    0,        // GMOVI Y
                         62,   0,    0,    0,    0,        // BE X
                         64,   0xFE, 0xFF, 0xFF, 0xFF,     // PUSHI -2
                         0xEE, 60}));

  EXPECT_THROW(a.op(DaedalusOpcode::PUSHI), std::invalid_argument);
  EXPECT_THROW(a.label("TOP"), std::invalid_argument);
  ScriptAssembler unresolved;
  unresolved.b("NOWHERE");
  EXPECT_THROW((void)unresolved.assemble([](std::string_view) { return std::nullopt; }),
               std::invalid_argument);
  unresolved.label("NOWHERE").pushv("GHOST");
  EXPECT_THROW((void)unresolved.assemble([](std::string_view) { return std::nullopt; }),
               std::invalid_argument);
}

TEST(ScriptAssembler, OperandTableCoversEveryOpcodeByte) {
  // Sizes by byte value, written out independently of the library's decoder.
  for (int v = 0; v < 256; ++v) {
    std::size_t expected = 1;
    if (v == 61 || v == 75 || v == 76 || v == 62 || v == 65 || v == 67 || v == 80 || v == 64) expected = 5;
    if (v == 245) expected = 6;
    EXPECT_EQ(ScriptAssembler::size_of(static_cast<DaedalusOpcode>(v)), expected) << v;
  }
}
}  // namespace
