/*
 * Checks the handlers that stand in for engine and Windows functions, which are reached in two
 * ways. Machine code goes through `call`, which runs a small stub on the emulated processor and
 * gives back EAX; script functions go through the fixture's `invoke`, `callInt` and `callString`.
 * Address arguments refer to emulated memory, so `zstr` and `cstr` place texts there first. Many
 * checks pass addresses that lead nowhere, such as 0xBAD40000, and expect a log line, a failure
 * value or no effect, with the layer still usable afterwards.
 */
#include "dmafixture.h"

#include <game_kit/x86code.h>

#include <bit>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

using namespace dmafixture;
using game_kit::X86Code;

class EngineCallsTest : public DmaFixture {
 protected:
  void SetUp() override {
    s.class_("C_X", 16);
    // M lies at offset 8 of the 16-byte class, which is where `ParserMethods` looks for it in
    // emulated memory.
    s.member("C_X", "M", Type::INT, 1, 8);
    s.instance("SELF", "C_X", {}, false);
    s.record("SELF").address_label = {};
    s.record("SELF").word          = 0x7FFF0000;
    s.instance("MADE", "C_X");
    // Stores 77 in M, so that value in a new record proves that the instance's body ran.
    s.code().label("MADE").pushi(77).pushv("C_X.M").op(Op::MOVI).op(Op::RSR);
    s.string_var("TEXT");
    s.int_var("NUMBER");
    s.int_var("_SB_CURRENT");
    s.function("HOOKED");
    s.function("USES_LOCALS");
    s.code().label("HOOKED").op(Op::RSR);
    // Calls LOCALS and returns; `Hooks` checks the flag that this sets on the calling function.
    s.code().label("USES_LOCALS").bl("LOCALS").op(Op::RSR);
    make();
  }

  // Calls an engine address the way package stubs do: the object in ECX, the arguments pushed
  // last first, then CALL; gives EAX.
  uint32_t call(uint32_t address, uint32_t object, std::vector<uint32_t> args) {
    X86Code c(0x100000);
    c.movEcx(object);
    for (auto it = args.rbegin(); it != args.rend(); ++it) c.push(*it);
    c.call(address).ret();
    dma->processor().exec(c.base, c.bytes.data(), c.bytes.size());
    // EAX is not cleared beforehand, so a call that sets no result gives back the value left by
    // the one before. Tests for which this matters preset it.
    return dma->processor().eax;
  }
  // A zString in emulated memory holding the text.
  uint32_t zstr(std::string_view text) {
    // Only the 20-byte header is copied to the new block; the characters stay where
    // `memAssignString` put them.
    Compatibility::zString z{};
    dma->memAssignString(z, text);
    const uint32_t at = mem().alloc(20);
    std::memcpy(mem().derefv(at, 20), &z, 20);
    return at;
  }
  uint32_t cstr(std::string_view text) {
    // One byte more than the text, as its terminator. The copy leaves that byte alone, which
    // relies on a fresh block being zeroed.
    const uint32_t at = mem().alloc(uint32_t(text.size() + 1));
    std::memcpy(mem().derefv(at, uint32_t(text.size())), text.data(), text.size());
    return at;
  }
  std::string bytes(uint32_t at, uint32_t n) {
    const auto* p = static_cast<const char*>(mem().deref(at, n));
    // An unreadable range becomes a text that no check expects, so it fails the comparison instead
    // of using a null pointer.
    return p != nullptr ? std::string(p, n) : "<unreadable>";
  }
};

TEST_F(EngineCallsTest, WindowsInterface) {
  // These two functions are called through pointers kept at fixed addresses, so the target has to
  // be read from memory first.
  const uint32_t loadLibrary = uint32_t(mem().readInt(0x82E244));
  const uint32_t getProc     = uint32_t(mem().readInt(0x82E298));
  EXPECT_EQ(mem().translate(loadLibrary)->size, 8u);
  EXPECT_EQ(call(loadLibrary, 0, {cstr("USER32.DLL")}), 1u);
  EXPECT_TRUE(logged(Mode::Debug, "suppress LoadLibrary: USER32.DLL"));
  // LoadLibrary also returned 1, and that leftover would let the next check pass even if
  // GetProcAddress set nothing.
  dma->processor().eax = 0;
  EXPECT_EQ(call(getProc, 0, {1, cstr("GetTickCount")}), 1u);
  EXPECT_TRUE(logged(Mode::Debug, "suppress GetProcAddress: GetTickCount"));
  // The address handed out is refused when called.
  dma->processor().eax = 9;
  EXPECT_EQ(call(1, 0, {}), 9u);
  EXPECT_TRUE(logged(Mode::Debug, "ASMINT_OP_call: won't invoke function obtained by GetProcAddress "));

  const uint32_t buffer = mem().alloc(16);
  const uint32_t size   = mem().alloc(4);
  // The name has 10 characters, and a capacity of 10 is accepted although the terminator takes an
  // eleventh byte.
  mem().writeInt(size, 10);
  EXPECT_EQ(call(0x7B4B22, 0, {buffer, size}), 1u);
  EXPECT_EQ(bytes(buffer, 11), std::string("Brisveldan\0", 11));
  // One too few: the call fails with -1, stores 11, the length with terminator, as the size
  // needed, and leaves the target alone. The bytes at buffer + 8 are therefore still "an" from the
  // first call.
  mem().writeInt(size, 9);
  EXPECT_EQ(call(0x7B4B22, 0, {buffer + 8, size}), uint32_t(-1));
  EXPECT_EQ(mem().readInt(size), 11);
  EXPECT_EQ(bytes(buffer + 8, 2), "an");
  // A null size pointer fails like a short buffer.
  EXPECT_EQ(call(0x7B4B22, 0, {buffer, 0}), uint32_t(-1));
  // A capacity beyond the buffer's block writes nothing.
  mem().writeInt(size, 17);
  EXPECT_EQ(call(0x7B4B22, 0, {buffer, size}), uint32_t(-1));

  const uint32_t record = mem().alloc(16);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  call(0x7B4750, 0, {record});
  // The record is eight 16-bit fields, 16 bytes in all.
  const auto* t = static_cast<const uint16_t*>(mem().deref(record, 16));
  ASSERT_NE(t, nullptr);
  // `std::tm` counts years from 1900 and months from 0, while the record holds the full year and
  // months from 1.
  EXPECT_EQ(t[0], local.tm_year + 1900);
  EXPECT_EQ(t[1], local.tm_mon + 1);
  EXPECT_EQ(t[2], local.tm_wday);
  EXPECT_EQ(t[3], local.tm_mday);
  // The clock moves on between the two readings, so the time of day is only checked for its range,
  // while the date is compared exactly.
  EXPECT_LT(t[4], 24);
  EXPECT_LT(t[7], 1000);
  log.clear();
  call(0x7B4750, 0, {0xBAD40000});
  EXPECT_TRUE(mentions("address translation failure"));
}

TEST_F(EngineCallsTest, Utilities) {
  const uint32_t digits = cstr("123456789");
  // 0xCBF43926 is the well-known CRC-32 check value for the digits 1 to 9, so this one line pins
  // the polynomial, the start value and the final inversion.
  EXPECT_EQ(call(0x5F9A10, 0, {digits, 9, 0}), 0xCBF43926u);
  // A null address and a length of 0 both sum to 0.
  EXPECT_EQ(call(0x5F9A10, 0, {0, 9, 0}), 0u);
  EXPECT_EQ(call(0x5F9A10, 0, {digits, 0, 0}), 0u);
  // Past the block: nothing read, nothing summed.
  EXPECT_EQ(call(0x5F9A10, 0, {digits, 100, 0}), 0u);
  call(0x7D0F6F, 0x1000, {1, 2, 3});
  EXPECT_TRUE(logged(Mode::Error, "LeGo: TODO: QSORT_Q2(...)"));
  // The tick count comes from the host, which lets the test set it and compare exactly.
  host->ticks = 123456;
  EXPECT_EQ(call(0x505280, 0, {}), 123456u);
}

TEST_F(EngineCallsTest, Hooks) {
  invoke("HookEngineI", 0x4A0000, 6, int(sym("HOOKED").index()));
  EXPECT_TRUE(logged(Mode::Error, "not implemented call [HookEngineI] (0x00000000004a0000 -> HOOKED)"));
  // The flag is off until the function has run once: the call to LOCALS inside it turns the flag
  // on for its caller.
  EXPECT_FALSE(sym("USES_LOCALS").has_local_variables_enabled());
  vm->call("USES_LOCALS");
  EXPECT_TRUE(sym("USES_LOCALS").has_local_variables_enabled());
  EXPECT_EQ(callInt("FINAL"), 0);
  EXPECT_TRUE(logged(Mode::Error, "LeGo: 'final' is not implemented"));
}

TEST_F(EngineCallsTest, FloatHelpers) {
  // Scripts carry a float as the bits of an integer: 3.0 is 0x40400000, and 0x3FC00000 (1.5) plus
  // 0x40100000 (2.25) is 0x40700000 (3.75).
  auto bits            = [](float f) { return std::bit_cast<int32_t>(f); };
  // The result for anything that does not fit an integer. 3e9 and -3e9 both give this minimum, and
  // so does a NaN; nothing is clamped to the largest value.
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* fn;
    std::vector<int32_t> args;
    // TRUNCF cuts toward zero, so -2.7 gives -2. ROUNDF takes halves away from zero, so 2.5 gives
    // 3 and -2.5 gives -3.
    int32_t result;
  } cases[] = {
      {"MKF", {3}, 0x40400000},
      {"MKF", {-1}, bits(-1.f)},
      {"ADDF", {0x3FC00000, 0x40100000}, 0x40700000},
      {"SUBF", {bits(5.f), bits(1.5f)}, bits(3.5f)},
      {"MULF", {bits(2.f), bits(-4.f)}, bits(-8.f)},
      {"DIVF", {bits(1.f), bits(0.f)}, bits(std::numeric_limits<float>::infinity())},
      {"DIVF", {bits(-1.f), bits(0.f)}, bits(-std::numeric_limits<float>::infinity())},
      {"TRUNCF", {bits(-2.7f)}, -2},
      {"TRUNCF", {bits(2.7f)}, 2},
      {"TRUNCF", {bits(3e9f)}, lowest},
      {"ROUNDF", {bits(2.5f)}, 3},
      {"ROUNDF", {bits(-2.5f)}, -3},
      {"ROUNDF", {bits(2.4f)}, 2},
      {"ROUNDF", {bits(-3e9f)}, lowest},
      {"ROUNDF", {bits(std::nanf(""))}, lowest},
  };
  for (const Case& c : cases) {
    // The number of arguments differs by case, so they are pushed one by one and the caller
    // function is named by hand, as `invoke` does inside.
    for (int32_t a : c.args) vm->push_int(a);
    vm->call("CALL_" + std::string(c.fn));
    EXPECT_EQ(vm->pop_int(), c.result) << c.fn << " " << c.args[0];
  }
  // 0 / 0 is a NaN.
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(callInt("DIVF", bits(0.f), bits(0.f)))));
}

TEST_F(EngineCallsTest, StringHelpers) {
  struct Case {
    std::string text;
    // A count past the end is cut: "abcdef" from 2 with count 10 gives "cdef". A start equal to
    // the length is already an error, as with "abc" and 3.
    int start, count;
    std::string result;
    std::string line;
  } cases[] = {
      {"abcdef", 2, 10, "cdef", ""},
      {"abcdef", 0, 2, "ab", ""},
      {"abcdef", 5, 0, "", ""},
      {"abc", 3, 1, "", "STR_SubStr: The desired start of the substring lies beyond the end of the string."},
      {"abc", -1, 1, "", "STR_SubStr: start and count may not be negative."},
      {"abc", 1, -1, "", "STR_SubStr: start and count may not be negative."},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(callString("STR_SubStr", c.text, c.start, c.count), c.result);
    if (!c.line.empty()) {
      EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
    }
  }
  // Only ASCII letters change; the bytes 0xE4 and 0xFC must come through as they are.
  EXPECT_EQ(callString("STR_Upper", std::string("abc xyz \xe4\xfc!")), std::string("ABC XYZ \xe4\xfc!"));

  // No builder is current yet, which gives an empty text and no failure.
  EXPECT_EQ(callString("SB_TOSTRING"), "");
  // The builder's record holds the text's address at 0 and its used length at 4. The length
  // decides: 5 gives "Hello", although the block holds 14 characters and a terminator.
  const uint32_t sb   = mem().alloc(12);
  const uint32_t data = cstr("Hello, builder");
  mem().writeInt(sb, int32_t(data));
  mem().writeInt(sb + 4, 5);
  mem().writeInt(sb + 8, 15);
  sym("_SB_CURRENT").set_int(int32_t(sb));
  EXPECT_EQ(callString("SB_TOSTRING"), "Hello");
  // A length that runs past the text's block gives an empty text, not a shortened one.
  mem().writeInt(sb + 4, 400);
  EXPECT_EQ(callString("SB_TOSTRING"), "");

  // Package code assigning a text to a script string through its slot.
  const uint32_t slot = dma->variablesBase() + 20 * sym("TEXT").index();
  // Slots lie 20 bytes apart from `variablesBase`, in symbol index order. A write to one must
  // reach the script variable itself.
  call(0x4010C0, slot, {cstr("assigned")});
  EXPECT_EQ(sym("TEXT").get_string(), "assigned");
  // An address within the slot counts as the slot: 20 * index + 8 still divides down to the same
  // index.
  call(0x4010C0, slot + 8, {cstr("again")});
  EXPECT_EQ(sym("TEXT").get_string(), "again");
  // The slot of an integer variable and an address outside the slots must both be ignored, leaving
  // TEXT as it was.
  call(0x4010C0, dma->variablesBase() + 20 * sym("NUMBER").index(), {cstr("no")});
  call(0x4010C0, 0x1000, {cstr("no")});
  EXPECT_EQ(sym("TEXT").get_string(), "again");
  // An unreadable source still assigns: the variable becomes empty and does not keep its old text.
  call(0x4010C0, slot, {0xBAD40000});
  EXPECT_EQ(sym("TEXT").get_string(), "");
}

TEST_F(EngineCallsTest, ParserMethods) {
  EXPECT_EQ(call(0x793470, 0xAB40C0, {zstr("MEM_ALLOC")}), sym("MEM_ALLOC").index());
  EXPECT_EQ(call(0x793470, 0xAB40C0, {zstr("NO_SUCH_SYMBOL")}), 0xFFFFFFFFu);

  auto self = std::make_shared<skarda_kit::VmRecord>();
  sym("SELF").set_instance(self);
  const uint32_t at = mem().alloc(16);
  // Builds MADE in the block at `at` and returns that address. SELF must hold the same record
  // afterwards as before the call.
  EXPECT_EQ(call(0x792FA0, 0xAB40C0, {sym("MADE").index(), at}), at);
  EXPECT_EQ(mem().readInt(at + 8), 77);
  EXPECT_EQ(sym("SELF").get_instance(), self);
  // The new record stays bound to the symbol, so asking for its pointer leads back to the same
  // block.
  EXPECT_EQ(callInt("MEM_InstToPtr", int(sym("MADE").index())), int32_t(at));

  // No such symbol, or one without code to run.
  for (uint32_t id : {99999u, sym("NUMBER").index()}) {
    log.clear();
    EXPECT_EQ(call(0x792FA0, 0xAB40C0, {id, at}), 0u);
    EXPECT_TRUE(logged(Mode::Error, "LeGo::createInstance invalid symbold id (" + std::to_string(id) + ")"));
  }
}

TEST_F(EngineCallsTest, Options) {
  host->settings[{"GAME", "language"}] = "2";
  EXPECT_EQ(callString("MEM_GetMorrOpt", "GAME", "language"), "2");
  EXPECT_EQ(callString("MEM_GetMorrOpt", "GAME", "unset"), "");
  EXPECT_EQ(callInt("MEM_MorrOptExists", "INTERNAL", "UnionActivated"), 1);
  // Covers the three lookups above: an option that is not set gives an empty text without a log
  // line.
  EXPECT_TRUE(log.lines().empty());
  struct Case {
    // One check fits every row because each runner yields an integer: a text gives its length, and
    // a call without a result gives 0 through the comma operator.
    std::function<int32_t()> run;
    std::string line;
  } cases[] = {
      {[&] { return int32_t(callString("MEM_GetModOpt", "A", "B").size()); }, "TODO: mem_getmodopt(A, B)"},
      {[&] { return callInt("MEM_MorrOptSectionExists", "S"); }, "TODO: mem_morroptaectionexists(S)"},
      {[&] { return callInt("MEM_MorrOptExists", "INTERNAL", "Other"); },
       "TODO: mem_morroptexists(INTERNAL, Other)"},
      {[&] { return callInt("MEM_ModOptSectionExists", "S"); }, "TODO: mem_modoptsectionexists(S)"},
      {[&] { return callInt("MEM_ModOptExists", "A", "B"); }, "TODO: mem_modoptexists(A, B)"},
      {[&] { return (invoke("MEM_SetMorrOpt", "A", "B", "C"), 0); }, "TODO: mem_setmorropt(A, B, C)"},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(c.run(), 0) << c.line;
    EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
  }
}

TEST_F(EngineCallsTest, ViewsFontsCharactersWorld) {
  const uint32_t view = mem().alloc(256);
  auto field          = [&](size_t off) { return mem().readInt(view + uint32_t(off)); };
  // The arguments are two corners, not a corner and a size: the width is 300 - 100 = 200 and the
  // height 500 - 200 = 300.
  call(0x7A5700, view, {100, 200, 300, 500, 0});
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VPOSX)), 100);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VPOSY)), 200);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VSIZEX)), 200);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VSIZEY)), 300);
  // Scripts place views anywhere, also off the 4-byte grid.
  const uint32_t odd = mem().alloc(264) + 3;
  call(0x7A5700, odd, {1, 2, 4, 8, 0});
  // The height is 8 - 2 = 6. The block is 8 bytes larger than the first so that the view still
  // fits after the shift by 3.
  EXPECT_EQ(mem().readInt(odd + offsetof(Compatibility::zCView, VSIZEY)), 6);
  // Size and position are set by separate calls, and the four checks after them show that neither
  // disturbs the other.
  call(0x7A77A0, view, {640, 480});
  call(0x7A76E0, view, {7, 8});
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VSIZEX)), 640);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VSIZEY)), 480);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VPOSX)), 7);
  EXPECT_EQ(field(offsetof(Compatibility::zCView, VPOSY)), 8);

  struct Case {
    uint32_t address;
    // Besides null and an unmapped address, view + 16 must fail too: it starts inside the 256-byte
    // block, but the structure would run past its end.
    uint32_t object;
    std::vector<uint32_t> args;
    uint32_t eax;
    std::string line;
  } cases[] = {
      {0x7A5700, 0xBAD40000, {1, 2, 3, 4, 0}, 0, "LeGo: zCView__zCView - unable to resolve address"},
      {0x7A6C00, view, {}, 0, "LeGo: zCView__Open"},
      {0x7A6C00, 0xBAD40000, {}, 0, "LeGo: zCView__Open - unable to resolve address"},
      {0x7A6E30, 0xBAD40000, {}, 0, "LeGo: zCView__Close - unable to resolve address"},
      {0x7A6790, view + 16, {}, 0, "LeGo: zCView__Top - unable to resolve address"},
      {0x7A77A0, 0, {1, 2}, 0, "LeGo: zCView__SetSize - unable to resolve address"},
      {0x7A76E0, 0, {1, 2}, 0, "LeGo: zCView__Move - unable to resolve address"},
      {0x7A6130, view, {zstr("BACK.TGA")}, 0, "LeGo: zCView__InsertBack: BACK.TGA"},
      {0x7A6130, 0, {zstr("BACK.TGA")}, 0, "LeGo: zCView__InsertBack - unable to resolve address"},
      {0x5F36A0, 0, {zstr("TEX.TGA"), 1}, 0, "LeGo: zCTexture__Load: TEX.TGA"},
      {0x7882D0, 0, {zstr("FONT_OLD_10_WHITE.TGA")}, 1234, "LeGo: zCFontMan__Load"},
      {0x7884B0, 0, {3}, 3, "LeGo: zCFontMan__GetFont"},
      {0x731F90, 0, {zstr("ZS_RIGHTHAND")}, 0, "LeGo: OCNPC__GETSLOTITEM(ZS_RIGHTHAND)"},
      {0x73A030, 0, {4711}, 0, "LeGo: OCNPC__EQUIPWEAPON(4711)"},
      {0x780610, 0, {zstr("VOB_A")}, 0, "LeGo: OCWORLD__SEARCHVOBBYNAME_Q2(VOB_A)"},
      {0x7806C0, 0, {zstr("VOB_B"), 0}, 0, "LeGo: OCWORLD__SEARCHVOBLISTBYNAME_Q2(VOB_B)"},
  };
  for (const Case& c : cases) {
    log.clear();
    // With EAX preset to 0, an expected 0 fits both a handler that returns 0 and one that sets no
    // result.
    dma->processor().eax = 0;
    EXPECT_EQ(call(c.address, c.object, c.args), c.eax) << c.line;
    EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
  }
}

TEST_F(EngineCallsTest, FrameViewPass) {
  // The word at 0xAB0884 holds the address of the game object, and fields of that object lead on
  // to the viewport and the screen view.
  const uint32_t game = uint32_t(mem().readInt(0xAB0884));
  const uint32_t viewport =
      uint32_t(mem().readInt(game + offsetof(Compatibility::oGame, _ZCSESSION_VIEWPORT)));
  // Even a tick of length 0 runs the view pass, which writes the viewport's pixel size as float
  // bits.
  dma->tick(0);
  EXPECT_EQ(std::bit_cast<float>(mem().readInt(viewport + offsetof(Compatibility::zCView, PSIZEX))), 800.f);
  EXPECT_EQ(std::bit_cast<float>(mem().readInt(viewport + offsetof(Compatibility::zCView, PSIZEY))), 600.f);

  // A text-line list that links back to itself ends the walk instead of the frame.
  const uint32_t screen = uint32_t(mem().readInt(game + offsetof(Compatibility::oGame, ARRAY_VIEW)));
  const uint32_t line   = mem().alloc(56);
  // A list node is two words: the address of the text line, then the next node. Storing the node's
  // own address in the second makes a ring of one.
  const uint32_t node   = mem().alloc(8);
  const uint32_t text   = zstr("line");
  // The line holds the zString itself, not a pointer to it, so its 20 bytes are copied in.
  mem().copyBytes(text, line + offsetof(Compatibility::zCViewText, text), 20);
  mem().writeInt(node, int32_t(line));
  mem().writeInt(node + 4, int32_t(node));
  mem().writeInt(screen + offsetof(Compatibility::zCView, TEXTLINES_NEXT), int32_t(node));
  log.clear();
  dma->tick(0);
  size_t stops = 0;
  for (const auto& l : log.lines())
    stops += l.mode == Mode::Debug && l.text.find("walk stopped") != std::string::npos;
  // Exactly one message: the walk gives up once and `tick` still returns.
  EXPECT_EQ(stops, 1u);
  // A broken link and a viewport that leads nowhere end the pass quietly.
  mem().writeInt(node + 4, int32_t(0xBAD40000));
  mem().writeInt(game + offsetof(Compatibility::oGame, _ZCSESSION_VIEWPORT), int32_t(0xBAD40000));
  log.clear();
  dma->tick(0);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
