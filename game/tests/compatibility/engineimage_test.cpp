/*
 * Checks the engine memory image that the direct-memory layer offers to scripts at fixed 32-bit
 * addresses. A test first assembles symbols and code into `s`, then calls make(), which builds the
 * machine and the layer over it; the helpers below use `dma`, so they work after that call. From
 * there the tests read and write through mem(), or let script code do so, and compare the result
 * with the machine's own symbols and the captured log. Tests that look for a message clear the log
 * first when earlier steps may have written to it.
 */
#include "dmafixture.h"

#include <bit>
#include <cstring>

namespace {

using namespace dmafixture;
using Compatibility::zString;

constexpr uint32_t kParser   = 0xAB40C0;
// A script that writes to this address moves the machine's program counter, and one that reads it
// gets the current position. The jump tests below rest on that.
constexpr uint32_t kStackPtr = kParser + offsetof(Compatibility::zCParser, stack_stackptr);

class EngineImageTest : public DmaFixture {
 protected:
  // Variable slots are 20 bytes apart in symbol order, so the symbol with index 3 has its slot 60
  // bytes past the base.
  uint32_t slot(std::string_view name) { return dma->variablesBase() + 20 * sym(name).index(); }
  uint32_t record(std::string_view name) { return dma->symbolsBase() + 60 * sym(name).index(); }
  // The preset text tells a failed read from an empty string: memFromString leaves `out` alone
  // when the characters cannot be reached, and sets it to "" for an empty zString.
  std::string text(const zString& z) {
    std::string out = "<unread>";
    dma->memFromString(out, z);
    return out;
  }
  // Copies the bytes out, so the result is a snapshot that later writes do not change. If the
  // address cannot be dereferenced, the zString stays zeroed, with length 0.
  zString readString(uint32_t at) {
    zString z{};
    if (const void* p = mem().deref(at, sizeof(z))) std::memcpy(&z, p, sizeof(z));
    return z;
  }
};

TEST_F(EngineImageTest, FixedBlocks) {
  make();
  // Sizes must be exact, because some blocks touch: the 8 bytes at 0x70AF44 end right where the
  // block at 0x70AF4C begins, so one byte more would collide with it.
  struct Block {
    uint32_t address;
    uint32_t size;
    Mem32::Status status;
    const char* label;
  } blocks[] = {
      {0x745FA6, 18, Mem32::S_Allocated, "OCNPC__ENABLE_EQUIPBESTWEAPONS"},
      {0x734F4D, 48, Mem32::S_Allocated, "OCNPC__GETNEXTENEMY"},
      {0x7096E9, 5, Mem32::S_Allocated, ".text"},
      {0x70970C, 5, Mem32::S_Allocated, ".text"},
      {0x70AF4C, 8, Mem32::S_Allocated, ".text"},
      {0x70B6BC, 8, Mem32::S_Allocated, ".text"},
      {0x70AF44, 8, Mem32::S_Allocated, ".text"},
      {0x70B6B5, 5, Mem32::S_Allocated, ".text"},
      {0x70B9BD, 5, Mem32::S_Allocated, ".text"},
      {0x70F25D, 4, Mem32::S_Allocated, ".text"},
      {0x70F251, 8, Mem32::S_Allocated, ".text"},
      {0x69D415, 8, Mem32::S_Allocated, ".text"},
      {0x722C00, 4, Mem32::S_Allocated, ".text"},
      {0x722D40, 4, Mem32::S_Allocated, ".text"},
      {0x401000, 4, Mem32::S_Pin, "MEMINT_ReportVersionCheck"},
      {0xAB0884, 4, Mem32::S_Pin, "oGame*"},
      {0x8C2958, 4, Mem32::S_Pin, "GameMan*"},
      {0x99B3D4, 40, Mem32::S_Pin, "zTimer"},
      {0x8D8DF0, 4, Mem32::S_Pin, "zFactory*"},
      {0xAB39D4, 4, Mem32::S_Pin, "zCFontMan*"},
      {0xAB40C0, 8284, Mem32::S_Callback, nullptr},
      {0xAB06F8, 24, Mem32::S_Pin, "OCNPCFOCUS__FOCUSLIST_Q2"},
      {0x890860, 16, Mem32::S_Pin, "MENU_NAME"},
      {0x8CDCD0, 60, Mem32::S_Allocated, nullptr},
      {0x832A34, 4, Mem32::S_Allocated, "LODENABLED"},
      {0x8A8AC0, 4, Mem32::S_Allocated, "AMBIENTVOBSENABLED"},
      {0xAB0888, 4, Mem32::S_Allocated, "GAME_HOLDTIME_ADDRESS"},
      {0x8BACD0, 4, Mem32::S_Pin, "spawnRange"},
      {0x82E244, 4, Mem32::S_Allocated, "WINAPI__LOADLIBRARY*"},
      {0x82E298, 4, Mem32::S_Allocated, "WINAPI__GETPROCADDRESS*"},
  };
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.address);
    const Mem32::Region* r = mem().translate(b.address);
    ASSERT_NE(r, nullptr);
    // translate() finds the region that holds an address, wherever in it the address lies, so the
    // start is compared as well.
    EXPECT_EQ(r->address, b.address);
    EXPECT_EQ(r->size, b.size);
    EXPECT_EQ(r->status, b.status);
    // A missing label is compared as an empty string, so null and "" count as equal here.
    EXPECT_STREQ(r->comment != nullptr ? r->comment : "", b.label != nullptr ? b.label : "");
  }
}

TEST_F(EngineImageTest, ImageContents) {
  // Has to exist before make(), since the layer fills in the symbol count while it is set up.
  s.int_var("CURRSYMBOLTABLELENGTH");
  make();
  Mem32& m = mem();
  EXPECT_EQ(uint32_t(m.readInt(0x401000)), 0x1E1405C7u);
  EXPECT_EQ(std::bit_cast<float>(m.readInt(0x8BACD0)), 1000.f);
  EXPECT_EQ(sym("CURRSYMBOLTABLELENGTH").get_int(), int32_t(vm->symbols().size()));
  EXPECT_EQ(m.readInt(0x8D8DF0), 0);

  // Gives a block's size only for the address of its first byte, otherwise 0. A pointer into the
  // middle of a block therefore fails the size checks below.
  auto block = [&](uint32_t at) -> uint32_t {
    const Mem32::Region* r = m.translate(at);
    return r != nullptr && r->address == at ? r->size : 0;
  };
  const uint32_t game = uint32_t(m.readInt(0xAB0884));
  // 396 is not a multiple of 8, so this block keeps its exact length, unlike the world below.
  EXPECT_EQ(block(game), 396u);
  const uint32_t world = uint32_t(m.readInt(game + offsetof(Compatibility::oGame, _ZCSESSION_WORLD)));
  // First fit hands out whole alignment units: the 25228-byte world takes 25232.
  EXPECT_EQ(block(world), 25232u);
  // 0xBAD40000 lies in no region. It serves as a pointer that is not null but leads nowhere, so a
  // script following it gets 0 and a log line.
  EXPECT_EQ(uint32_t(m.readInt(world + offsetof(Compatibility::oWorld, WAYNET))), 0xBAD40000u);
  EXPECT_EQ(m.readInt(world + offsetof(Compatibility::oWorld, VOBLIST_NPCS)), 0);
  EXPECT_EQ(uint32_t(m.readInt(game + offsetof(Compatibility::oGame, WLDTIMER))), 0xBAD40000u);
  EXPECT_EQ(m.readInt(game + offsetof(Compatibility::oGame, TIMESTEP)), 1);
  EXPECT_EQ(block(uint32_t(m.readInt(0x8C2958))), 8u);
  EXPECT_EQ(block(uint32_t(m.readInt(0xAB39D4))), 8u);

  struct Bar {
    size_t field;
    uint32_t size;
    bool parts;
  } bars[] = {
      {offsetof(Compatibility::oGame, HPBAR), 352, true},
      {offsetof(Compatibility::oGame, MANABAR), 352, false},
      {offsetof(Compatibility::oGame, FOCUSBAR), 352, true},
      {offsetof(Compatibility::oGame, _ZCSESSION_VIEWPORT), 256, false},
      {offsetof(Compatibility::oGame, ARRAY_VIEW), 256, false},
  };
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.field);
    const uint32_t at = uint32_t(m.readInt(game + uint32_t(b.field)));
    EXPECT_EQ(block(at), b.size);
    // The 256-byte entries are plain views without bar parts, so the offsets read below have no
    // meaning for them.
    if (b.size != 352) continue;
    for (size_t part : {offsetof(Compatibility::oCViewStatusBar, RANGE_BAR),
                        offsetof(Compatibility::oCViewStatusBar, VALUE_BAR)}) {
      const uint32_t p = uint32_t(m.readInt(at + uint32_t(part)));
      // Without parts the raw pointer is compared, not its block size: block() also gives 0 for a
      // stray address, which would hide a pointer that is not null.
      EXPECT_EQ(b.parts ? block(p) : p, b.parts ? 256u : 0u);
    }
  }
  EXPECT_EQ(m.readInt(game + offsetof(Compatibility::oGame, SWIMBAR)), 0);

  // Five empty focus entries, then one that leads nowhere.
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(m.readInt(0xAB06F8 + 4 * i), 0);
  // The sixth word of the 24-byte block, at 0xAB06F8 + 20.
  EXPECT_EQ(uint32_t(m.readInt(0xAB070C)), 0xBAD40000u);
  log.clear();
  EXPECT_EQ(m.readInt(uint32_t(m.readInt(0xAB070C))), 0);
  EXPECT_TRUE(mentions("address translation failure: 0x00000000bad40000"));

  const auto* menu = static_cast<const char*>(m.deref(0x890860, 16));
  ASSERT_NE(menu, nullptr);
  // The length is passed to the string constructor because it would otherwise stop at the first
  // zero. Nine characters and seven zeros make up the 16 bytes.
  EXPECT_EQ(std::string(menu, 16), std::string("MENU_MAIN\0\0\0\0\0\0\0", 16));
  // A script names another main menu; every one of its 16 bytes counts.
  m.writeInt(0x890860, 0x554E454D);  // "MENU"
  // Words are stored low byte first, so 0x57454E5F lands in memory as 5F 4E 45 57, which reads
  // "_NEW". The zero word after it ends the name.
  m.writeInt(0x890864, 0x57454E5F);  // "_NEW"
  m.writeInt(0x890868, 0);
  EXPECT_EQ(dma->menuMain(), "MENU_NEW");
  // Fills the field without a terminator, so menuMain() has to stop at 16 bytes by itself.
  for (uint32_t i = 0; i < 16; i += 4) m.writeInt(0x890860 + i, 0x41414141);
  EXPECT_EQ(dma->menuMain(), "AAAAAAAAAAAAAAAA");
}

TEST_F(EngineImageTest, ParserSymbolTable) {
  // The machine adds one symbol of its own (its temporary strings).
  while (s.size() < 8999) s.int_var("PAD_" + std::to_string(s.size()));
  make();
  ASSERT_EQ(vm->symbols().size(), 9000u);
  Mem32& m = mem();
  // 16384 is the first power of two that holds 9000 entries, as 8192 is too small. The word after
  // it has the real count.
  EXPECT_EQ(m.readInt(0xAB40DC), 16384);
  EXPECT_EQ(m.readInt(0xAB40E0), 9000);
  const uint32_t table = uint32_t(m.readInt(0xAB40D8));
  // The table holds 32-bit addresses, 4 bytes each, that point to 60-byte records: entry 4711 is
  // the base plus 282660. The last index, 8999, checks the upper end.
  for (uint32_t i : {0u, 1u, 4711u, 8999u})
    EXPECT_EQ(uint32_t(m.readInt(table + 4 * i)), dma->symbolsBase() + 60 * i);
  // Filled once: a script may change entries and read them back.
  m.writeInt(table, 5);
  // Reading the parser block again must give the same table address and must not refill the table,
  // or the 5 just written would be lost.
  EXPECT_EQ(m.readInt(0xAB40D8), int32_t(table));
  EXPECT_EQ(m.readInt(table), 5);
}

TEST_F(EngineImageTest, StackPointerJumpsWithinAFunction) {
  s.int_var("SKIPPED");
  s.int_var("REACHED");
  s.int_var("POS");
  s.function("JUMP");
  s.function("OTHER");
  s.function("COPY");
  auto& c          = s.code();
  const uint32_t a = c.address();
  // PUSHI, PUSHI, BL (15 bytes), then PUSHI, PUSHV, MOVI (11) are skipped.
  c.label("JUMP").pushi(int32_t(kStackPtr)).pushi(int32_t(a + 26)).bl("MEM_WRITEINT");
  // This assignment fills the bytes from a + 15 to a + 25. Writing a + 26 to the stack pointer
  // resumes at the next one, so SKIPPED stays 0.
  c.pushi(1).pushv("SKIPPED").op(Op::MOVI);
  c.pushi(1).pushv("REACHED").op(Op::MOVI).op(Op::RSR);
  c.label("OTHER").op(Op::RSR);
  // A copy of the stack pointer onto itself: the value read is written back.
  c.label("COPY").pushi(int32_t(kStackPtr)).pushi(int32_t(kStackPtr)).pushi(4).bl("MEM_COPYBYTES");
  c.pushi(1).pushv("REACHED").op(Op::MOVI).op(Op::RSR);
  make();

  vm->call("JUMP");
  EXPECT_EQ(sym("SKIPPED").get_int(), 0);
  EXPECT_EQ(sym("REACHED").get_int(), 1);

  // Reset so that COPY has to set the flag itself.
  sym("REACHED").set_int(0);
  log.clear();
  // The copy reads the position after the call and writes the same value back, so execution goes
  // on with the next instruction and nothing is logged.
  vm->call("COPY");
  EXPECT_EQ(sym("REACHED").get_int(), 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EngineImageTest, StackPointerRefusesJumpsIntoOtherFunctions) {
  s.int_var("AFTER");
  s.function("OTHER");
  s.function("AWAY");
  auto& c              = s.code();
  const uint32_t other = c.address();
  c.label("OTHER").op(Op::RSR).op(Op::RSR);
  const uint32_t away = c.address();
  // other + 1 is the second RSR, inside OTHER but not at its start. The target is a valid
  // instruction, yet it belongs to another function than the one running.
  c.label("AWAY").pushi(int32_t(kStackPtr)).pushi(int32_t(other + 1)).bl("MEM_WRITEINT");
  c.pushi(1).pushv("AFTER").op(Op::MOVI).op(Op::RSR);
  make();
  ASSERT_EQ(sym("AWAY").address(), away);
  vm->call("AWAY");
  // A refused jump does not stop the caller: AWAY runs on behind the write.
  EXPECT_EQ(sym("AFTER").get_int(), 1);
  EXPECT_TRUE(logged(Mode::Error, "FIXME: unsafe jump: `\"AWAY\" -> \"OTHER\""));
}

TEST_F(EngineImageTest, LabelsThroughTheParserInstance) {
  // The older packages' labels: the parser object as a script instance, its stack pointer read
  // into a variable and written back to jump there.
  s.class_("C_PARSER", 8284);
  s.member("C_PARSER", "STACKPTR", Type::INT, 1, 0x4C);
  s.instance("PARSER", "C_PARSER", {}, false);
  s.record("PARSER").address_label = {};
  s.record("PARSER").word          = 0x7FFF0000;
  s.int_var("LABEL");
  s.int_var("COUNT");
  s.function("LOOP");
  auto& c = s.code();
  c.label("LOOP").gmovi("PARSER").pushv("C_PARSER.STACKPTR").pushv("LABEL").op(Op::MOVI);
  c.pushi(1).pushv("COUNT").op(Op::ADDMOVI);
  // The operand pushed last is the left side, so this tests COUNT < 3. The values 1 and 2 go round
  // again, and 3 branches to DONE.
  c.pushi(3).pushv("COUNT").op(Op::LT).bz("DONE");
  c.pushv("LABEL").gmovi("PARSER").pushv("C_PARSER.STACKPTR").op(Op::MOVI);
  c.label("DONE").op(Op::RSR);
  make();
  // Binds the script instance to the mapped parser block. It must come before the call, since LOOP
  // reaches the stack pointer through that instance.
  invoke("MEM_AssignInst", int(sym("PARSER").index()), int(kParser));
  vm->call("LOOP");
  EXPECT_EQ(sym("COUNT").get_int(), 3);
  // GMOVI, two PUSHV and MOVI take 5 + 5 + 5 + 1 = 16 bytes. The saved position is therefore the
  // increment, and the jump back does not store LABEL anew.
  EXPECT_EQ(uint32_t(sym("LABEL").get_int()), *s.code().label_address("LOOP") + 16);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EngineImageTest, VariableMirror) {
  s.class_("C_X", 8);
  s.member("C_X", "M", Type::INT);
  s.record(s.int_var("I")).ints       = {41};
  s.record(s.string_var("S")).strings = {"hello"};
  s.record(s.float_var("F")).floats   = {1.5f};
  s.function("FN");
  s.code().label("FN").op(Op::RSR);
  make();
  Mem32& m = mem();

  EXPECT_EQ(m.readInt(slot("I")), 41);
  // Integer slots work both ways: the write goes through to the script symbol. The other kinds of
  // symbol tested below refuse it.
  m.writeInt(slot("I"), 42);
  EXPECT_EQ(sym("I").get_int(), 42);

  const zString z = readString(slot("S"));
  EXPECT_EQ(z.len, 5);
  // Six bytes, as the terminator belongs to the mirrored text although the length of 5 leaves it
  // out.
  const auto* chars = static_cast<const char*>(m.deref(z.ptr, 6));
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::string(chars, 6), std::string("hello\0", 6));

  log.clear();
  EXPECT_EQ(std::bit_cast<float>(m.readInt(slot("F"))), 1.5f);
  // One slot read, one callback.
  size_t vars = 0;
  // rfind with position 0 matches only a prefix, and the true or false result is added as 1 or 0.
  for (const auto& l : log.lines()) vars += l.text.rfind("VAR: ", 0) == 0;
  EXPECT_EQ(vars, 1u);
  EXPECT_TRUE(logged(Mode::Debug, "VAR: F -> 1.500000"));

  struct Case {
    uint32_t at;
    std::string line;
  } cases[] = {
      {slot("F"), "Ikarus: unable to write to mapped symbol (\"F\")"},
      {slot("S"), "Ikarus: unable to write to mapped symbol (\"S\")"},
      {slot("C_X.M"), "Ikarus: accessing member symbol (\"C_X.M\")"},
      {slot("C_X"), "Ikarus: unable to map symbol (\"C_X\") to virtual memory"},
      {slot("FN"), "Ikarus: unable to map symbol (\"FN\") to virtual memory"},
  };
  for (const Case& c : cases) {
    log.clear();
    m.writeInt(c.at, 99);
    EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
  }
  // The refused writes must not have reached the script's own values.
  EXPECT_EQ(sym("F").get_float(), 1.5f);
  EXPECT_EQ(sym("S").get_string(), "hello");
}

TEST_F(EngineImageTest, SymbolMirror) {
  s.class_("C_X", 12);
  s.member("C_X", "M", Type::INT, 1, 8);
  s.int_const("ARR", {1, 2, 3});
  s.function("FN", Type::INT);
  s.code().label("FN").pushi(0).op(Op::RSR);
  make();
  Mem32& m        = mem();
  using Sym       = Compatibility::zCPar_Symbol;
  const auto read = [&](std::string_view name, size_t field) {
    return m.readInt(record(name) + uint32_t(field));
  };
  EXPECT_EQ(text(readString(record("ARR"))), "ARR");
  // The element count 3 sits in the low bits, the type 2 starts at bit 12, and bit 16 is set for
  // this constant: 3 + 8192 + 65536 = 73731.
  EXPECT_EQ(read("ARR", offsetof(Sym, bitfield)), (2 << 12) | 3 | (1 << 16));
  EXPECT_EQ(read("ARR", offsetof(Sym, content)), 1);
  EXPECT_EQ(uint32_t(read("ARR", offsetof(Sym, next))), record("ARR") + 60);
  // The meaning of this field depends on the kind of symbol: the size of a class, the position of
  // a member within its class, or the return type of a function.
  EXPECT_EQ(read("C_X", offsetof(Sym, offset)), 12);
  EXPECT_EQ(read("C_X.M", offsetof(Sym, offset)), 8);
  EXPECT_EQ(uint32_t(read("C_X.M", offsetof(Sym, parent))), record("C_X"));
  EXPECT_EQ(read("FN", offsetof(Sym, offset)), int32_t(Type::INT));
  EXPECT_EQ(uint32_t(read("FN", offsetof(Sym, content))), sym("FN").address());
  // No parent (all ones) wraps at 32 bits: one record below the table.
  EXPECT_EQ(uint32_t(read("ARR", offsetof(Sym, parent))), dma->symbolsBase() - 60);

  log.clear();
  m.writeInt(record("ARR") + offsetof(Sym, content), 7);
  EXPECT_TRUE(logged(Mode::Error, "ikarus: write to symbol ARR table is not implemented"));
  EXPECT_EQ(sym("ARR").get_int(0), 1);
}

TEST_F(EngineImageTest, StringsAndMemoryInstances) {
  s.class_("C_X", 24);
  s.member("C_X", "NAME", Type::STRING, 1, 4);
  make();
  zString z{};
  // Set beforehand to show that memAssignString changes the text pointer and length but leaves
  // these two fields alone.
  z._VTBL = 0x1234;
  z.RES   = 77;
  dma->memAssignString(z, "abc");
  EXPECT_NE(z.ptr, 0u);
  EXPECT_EQ(z.len, 3);
  EXPECT_EQ(text(z), "abc");
  dma->memAssignString(z, "a longer text than before");
  EXPECT_EQ(text(z), "a longer text than before");
  // 25 characters and a terminator need 26 bytes, which are rounded up to 32. The block made for
  // "abc" could not hold them.
  EXPECT_EQ(mem().translate(z.ptr)->size, 32u);
  EXPECT_EQ(z._VTBL, 0x1234);
  EXPECT_EQ(z.RES, 77);

  zString empty{};
  EXPECT_EQ(text(empty), "");
  zString bad{};
  bad.ptr = 0xBAD40000;
  bad.len = 4;
  EXPECT_EQ(text(bad), "<unread>");

  // Members of an instance in emulated memory.
  const uint32_t at = mem().alloc(24);
  DirectMemory::memory_instance inst(*dma, at);
  inst.set_string(sym("C_X.NAME"), 0, "Diego");
  EXPECT_EQ(inst.get_string(sym("C_X.NAME"), 0), "Diego");
  // NAME has offset 4 in its class, so its zString starts 4 bytes into the block and its 20 bytes
  // end exactly at 24.
  EXPECT_EQ(readString(at + 4).len, 5);
  DirectMemory::memory_instance nowhere(*dma, 0xBAD40000);
  log.clear();
  // An instance at an address without memory can still be created. Reading its string gives an
  // empty one and a debug line.
  EXPECT_EQ(nowhere.get_string(sym("C_X.NAME"), 0), "");
  EXPECT_TRUE(logged(Mode::Debug, "TODO: memory_instance::get_string C_X.NAME"));
}

}  // namespace
