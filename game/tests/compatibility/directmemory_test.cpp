/*
 * Checks the engine-memory layer as a whole: when a script needs it, what its constructor logs and
 * demands, the script functions it replaces itself, symbol lookups by address and value, animation
 * names that carry script calls, and the frame hook. Tests that vary the package script build
 * their own builder, machine and `DirectMemory`; the others extend the fixture's `s` and then call
 * `make`. Either way symbols and code must be complete before the machine is built, and the
 * machine must outlive the layer that works on it.
 */
#include "dmafixture.h"

#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

namespace {

using namespace dmafixture;

class DirectMemoryTest : public DmaFixture {};

TEST_F(DirectMemoryTest, DetectionNeedsAllSixMarkers) {
  EXPECT_TRUE(DirectMemory::isRequired(s.load()));
  // The name given to `addEnginePackages` is left out of the script, so each pass lacks exactly
  // one marker and keeps the other five.
  for (const char* marker : {"Ikarus_Version", "MEM_InitAll", "MEM_ReadInt", "MEM_WriteInt", "_@", "_^"}) {
    SCOPED_TRACE(marker);
    skarda_kit::ScriptBuilder b;
    game_kit::addEnginePackages(b, marker);
    EXPECT_FALSE(DirectMemory::isRequired(b.load()));
  }
}

TEST_F(DirectMemoryTest, ConstructionNamesThePackages) {
  struct Case {
    std::function<void(skarda_kit::ScriptBuilder&)> add;
    // Expected Info lines, in order. A string version is printed as it stands; an integer
    // LEGO_VERSION still counts as a detection but yields the bare name.
    std::vector<std::string> lines;
  } cases[] = {
      {[](auto&) {}, {"DMA mod detected: Ikarus v1"}},
      {[](auto& b) { b.string_const("LEGO_VERSION", {"LeGo 2.8.0"}); },
       {"DMA mod detected: Ikarus v1", "DMA mod detected: LeGo 2.8.0"}},
      {[](auto& b) { b.int_const("LEGO_VERSION", {28}); },
       {"DMA mod detected: Ikarus v1", "DMA mod detected: LeGo"}},
  };
  for (const Case& c : cases) {
    skarda_kit::ScriptBuilder b;
    game_kit::addEnginePackages(b);
    c.add(b);
    auto machine = skarda_kit::make_vm(b, skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
    // Drops whatever building the machine logged, so that only the constructor's lines are
    // compared.
    log.clear();
    // Declared after the machine, and so destroyed before it, because the layer keeps working on
    // that machine.
    DirectMemory layer(std::make_unique<game_kit::DmaHostDouble>(), *machine);
    std::vector<std::string> info;
    for (const auto& l : log.lines())
      if (l.mode == Mode::Info) info.push_back(l.text);
    EXPECT_EQ(info, c.lines);
    EXPECT_EQ(layer.menuMain(), "MENU_MAIN");
  }
  // A version that is no integer counts as 0.
  skarda_kit::ScriptBuilder b;
  // Leaves out the integer constant so that a string of the same name can take its place. Its text
  // "6" is not converted: the log must say v0.
  game_kit::addEnginePackages(b, "Ikarus_Version");
  b.string_const("IKARUS_VERSION", {"6"});
  auto machine = skarda_kit::make_vm(b);
  log.clear();
  DirectMemory layer(std::make_unique<game_kit::DmaHostDouble>(), *machine);
  EXPECT_TRUE(logged(Mode::Info, "DMA mod detected: Ikarus v0"));
}

TEST_F(DirectMemoryTest, EveryUnconditionalReplacementMustExist) {
  // Walks the package list itself, so a function added there without the `conditional` mark is
  // demanded from the constructor at once.
  for (const game_kit::PackageFunction& f : game_kit::packageFunctions()) {
    if (f.conditional || f.name == "MEM_Label" || f.name == "MEM_InitAll") continue;
    SCOPED_TRACE(f.name);
    skarda_kit::ScriptBuilder b;
    game_kit::addEnginePackages(b, f.name);
    auto machine = skarda_kit::make_vm(b);
    // A plain EXPECT_THROW would not show which symbol was missing; the name in the exception has
    // to be the one left out.
    try {
      DirectMemory layer(std::make_unique<game_kit::DmaHostDouble>(), *machine);
      ADD_FAILURE() << "built without " << f.name;
    } catch (const skarda::DaedalusSymbolNotFound& e) {
      // The spelling may differ in case between the list and the lookup. With both ends given,
      // `std::equal` also rejects names of different length.
      EXPECT_TRUE(std::equal(e.name.begin(), e.name.end(), f.name.begin(), f.name.end(), [](char a, char b) {
        return std::toupper(a) == std::toupper(b);
      })) << e.name;
    }
  }
  // The conditional ones may be missing.
  for (const game_kit::PackageFunction& f : game_kit::packageFunctions()) {
    if (!f.conditional) continue;
    skarda_kit::ScriptBuilder b;
    game_kit::addEnginePackages(b, f.name);
    auto machine = skarda_kit::make_vm(b);
    EXPECT_NO_THROW(DirectMemory(std::make_unique<game_kit::DmaHostDouble>(), *machine)) << f.name;
  }
}

TEST_F(DirectMemoryTest, OwnReplacements) {
  make();
  // MEM_ReplaceFunc takes symbol indices and logs the pair by name. It stays silent when the
  // function to be replaced is MEM_SENDTOSPY or MEM_PRINTSTACKTRACE, which is why those two are
  // looked up as well.
  const int spy   = int(sym("MEM_SENDTOSPY").index());
  const int stack = int(sym("MEM_PRINTSTACKTRACE").index());
  const int alloc = int(sym("MEM_ALLOC").index());
  const int fr    = int(sym("MEM_FREE").index());
  struct Case {
    std::function<void()> run;
    // The complete log expected from one run; an empty list means the call must be silent.
    std::vector<std::pair<Mode, std::string>> lines;
  } cases[] = {
      {[&] { invoke("MEM_SendToSpy", 3, "hello"); }, {{Mode::Debug, "[zpy]: hello"}}},
      {[&] { invoke("MEM_ReplaceFunc", alloc, fr); },
       {{Mode::Debug, "mem_replacefunc: MEM_ALLOC -> MEM_FREE"}}},
      {[&] { invoke("MEM_ReplaceFunc", spy, fr); }, {}},
      {[&] { invoke("MEM_ReplaceFunc", stack, fr); }, {}},
      {[&] { EXPECT_EQ(callString("MEM_GetCommandLine"), ""); }, {}},
      {[&] { invoke("_RENDER_INIT"); }, {{Mode::Error, "not implemented call [_RENDER_INIT]"}}},
      {[&] { invoke("LOG_MOVETOTOP", "x"); }, {{Mode::Error, "not implemented call [LOG_MOVETOTOP]"}}},
      {[&] { invoke("WRITENOP", 1, 2); }, {}},
      {[&] { invoke("MEM_SETKEYS", "k", 1, 2); }, {}},
      {[&] {
         // Six calls that take no arguments and must be accepted without a log line or a value
         // left on the stack.
         for (const char* f : {"MEMINT_SetupExceptionHandler", "MEMINT_ReplaceSlowFunctions",
                               "MEM_InitStatArrs", "MEM_InitRepeat", "PRINT_FIXPS", "INIT_QUIVERS_ALWAYS"})
           invoke(f);
       },
       {}},
  };
  for (const Case& c : cases) {
    log.clear();
    c.run();
    std::vector<std::pair<Mode, std::string>> got;
    for (const auto& l : log.lines()) got.emplace_back(l.mode, l.text);
    EXPECT_EQ(got, c.lines);
    // A replacement has to pop all its arguments. One left behind would be taken as an argument by
    // the next script call.
    EXPECT_EQ(vm->stack_count(), 0u);
  }
  log.clear();
  invoke("MEM_PrintStackTrace");
  const auto lines = log.lines();
  // Stops the test on a short log, since `front` and `back` need a line to refer to. The lines
  // between the two marks are left unchecked.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), (game_kit::LogCapture::Line{Mode::Error, "[start of stacktrace]"}));
  EXPECT_EQ(lines.back(), (game_kit::LogCapture::Line{Mode::Error, "[end of stacktrace]"}));
}

TEST_F(DirectMemoryTest, TeleportMovesACharacterToAPoint) {
  s.class_("C_X", 0);
  s.instance("NPC_A", "C_X");
  s.instance("NPC_B", "C_X");
  // Both labels stand at the same address, so the two instances share a body that returns at once.
  s.code().label("NPC_A").label("NPC_B").op(Op::RSR);
  make();
  World world("TEST.ZEN");
  world.addFreePoint({1, 2, 3}, {0, 0, 1}, "WP_GOAL");
  Npc npc(world, sym("NPC_A").index(), "");
  auto rec      = std::make_shared<skarda::INpc>();
  // This pointer is the link from the script record to the character; a teleport finds whom to
  // move through it.
  rec->user_ptr = &npc;
  sym("NPC_A").set_instance(rec);
  // A record without a character: nothing to move.
  sym("NPC_B").set_instance(std::make_shared<skarda::INpc>());

  // The host has no current world yet, so even a point that exists in `world` is reported as
  // invalid.
  invoke("TELEPORTNPCTOWP", int(sym("NPC_A").index()), "WP_GOAL");
  EXPECT_TRUE(logged(Mode::Debug, "TeleportNpcToWP: invalid waypoint: WP_GOAL"));
  EXPECT_EQ(npc.position().x, 0.f);

  host->currentWorld = &world;
  log.clear();
  invoke("TELEPORTNPCTOWP", int(sym("NPC_A").index()), "WP_NOWHERE");
  EXPECT_TRUE(logged(Mode::Debug, "TeleportNpcToWP: invalid waypoint: WP_NOWHERE"));
  // Four ids that lead to no character: a record without one, a class instead of an instance, and
  // two numbers outside the symbol table. None may throw or move `npc`.
  for (int id : {int(sym("NPC_B").index()), int(sym("C_X").index()), -1, 99999})
    invoke("TELEPORTNPCTOWP", id, "WP_GOAL");
  EXPECT_EQ(npc.position().y, 0.f);
  invoke("TELEPORTNPCTOWP", int(sym("NPC_A").index()), "WP_GOAL");
  EXPECT_EQ(npc.position().x, 1.f);
  EXPECT_EQ(npc.position().y, 2.f);
  EXPECT_EQ(npc.position().z, 3.f);
  EXPECT_EQ(npc.direction().z, 1.f);
}

TEST(DirectMemoryLookups, FunctionsByAddressAndConstantsByValue) {
  skarda_kit::ScriptBuilder b;
  // Code before the first function: no function holds it.
  b.code().raw({45, 45});
  game_kit::addEnginePackages(b);
  b.int_const("ZCVIEW__OPEN", {0x7A6C00});
  b.int_var("NOT_CONST");
  // Presets a variable, not a constant, with 0x505280. The lookup of that value below must still
  // give an empty name, as only constants are searched.
  b.record(b.int_var("VAR_EQUAL")).ints = {0x505280};
  auto machine                          = skarda_kit::make_vm(b);
  DirectMemory layer(std::make_unique<game_kit::DmaHostDouble>(), *machine);

  std::vector<const skarda::DaedalusSymbol*> fns;
  for (const auto& sy : machine->symbols())
    if (sy.type() == skarda::DaedalusDataType::FUNCTION && sy.address() != 0) fns.push_back(&sy);
  // Symbol order need not follow code order, and the checks below compare neighbours in the code.
  std::sort(fns.begin(), fns.end(), [](auto* x, auto* y) { return x->address() < y->address(); });
  ASSERT_GE(fns.size(), 3u);
  // The two raw bytes take addresses 0 and 1, so the first function starts at 2 and address 1
  // belongs to none.
  EXPECT_EQ(fns[0]->address(), 2u);
  EXPECT_EQ(layer.findSymbolByAddress(1), nullptr);
  EXPECT_EQ(layer.findSymbolByAddress(2), fns[0]);
  EXPECT_EQ(layer.findSymbolByAddress(fns[1]->address()), fns[1]);
  // An address belongs to the last function that starts at or before it: one byte before the third
  // function is still the second, and an address far past the code gives the last one.
  EXPECT_EQ(layer.findSymbolByAddress(fns[2]->address() - 1), fns[1]);
  EXPECT_EQ(layer.findSymbolByAddress(0xFFFFFFF0), fns.back());

  EXPECT_EQ(layer.demangleAddress(0x7A6C00), "ZCVIEW__OPEN");
  EXPECT_EQ(layer.demangleAddress(0x505280), "");
  // The lookup goes by value alone, so a small number such as 1 finds the version constant that
  // holds it.
  EXPECT_EQ(layer.demangleAddress(1), "IKARUS_VERSION");
}

// Gives the script functions that leave a trace of their call: F_VOID adds 1 to CALLS, the others
// copy their arguments to the GOT_ variables, where the tests read them.
class PlayAniTest : public DmaFixture {
 protected:
  void SetUp() override {
    s.int_var("CALLS");
    s.int_var("GOT_I");
    s.string_var("GOT_S1");
    s.string_var("GOT_S2");
    s.function("F_VOID");
    s.function("F_INT", Type::VOID, {{"P", Type::INT}});
    s.function("F_STR", Type::VOID, {{"P", Type::STRING}});
    s.function("F_SS", Type::VOID, {{"A", Type::STRING}, {"B", Type::STRING}});
    s.code().label("F_VOID").pushi(1).pushv("CALLS").op(Op::ADDMOVI).op(Op::RSR);
    // Functions take their arguments off the stack themselves, the last first.
    s.code().label("F_INT").pushv("F_INT.P").op(Op::MOVI).pushv("F_INT.P").pushv("GOT_I").op(Op::MOVI).op(
        Op::RSR);
    s.code().label("F_STR").pushv("F_STR.P").op(Op::MOVS).pushv("F_STR.P").pushv("GOT_S1").op(Op::MOVS).op(
        Op::RSR);
    s.code()
        .label("F_SS")
        .pushv("F_SS.B")
        .op(Op::MOVS)
        .pushv("F_SS.A")
        .op(Op::MOVS)
        .pushv("F_SS.A")
        .pushv("GOT_S1")
        .op(Op::MOVS)
        .pushv("F_SS.B")
        .pushv("GOT_S2")
        .op(Op::MOVS)
        .op(Op::RSR);
    make();
  }
  // Animation texts name their target by symbol index, not by its name.
  std::string id(const char* name) { return std::to_string(sym(name).index()); }
};

TEST_F(PlayAniTest, CallsByName) {
  struct Case {
    std::string ani;
    int calls;
    // Integers are read from their leading digits: "7abc" gives 7, "abc" gives 0, and 99999999999,
    // too large for 32 bits, gives 0 too.
    int gotI;
    // Spaces separate the parts, so a text writes its own space as backslash and underscore. A
    // doubled backslash gives one, and a single one at the end stays.
    std::string s1, s2;
  } cases[] = {
      {"CALL " + id("F_VOID"), 1, 0, "", ""},
      {"CALL I 5 " + id("F_INT"), 0, 5, "", ""},
      {"CALL I -12 " + id("F_INT"), 0, -12, "", ""},
      {"CALL I 7abc " + id("F_INT"), 0, 7, "", ""},
      {"CALL I abc " + id("F_INT"), 0, 0, "", ""},
      {"CALL I 99999999999 " + id("F_INT"), 0, 0, "", ""},
      {"CALL S a\\_b " + id("F_STR"), 0, 0, "a b", ""},
      {"CALL S x\\\\y\\ " + id("F_STR"), 0, 0, "x\\y\\", ""},
      {"CALL SS x y " + id("F_SS"), 0, 0, "x", "y"},
      {"CALL I 5 99999", 0, 0, "", ""},
      {"CALL NSII 1 a 2 3", 0, 0, "", ""},
      {"PLAY " + id("F_VOID"), 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ani);
    // The variables live in the script machine, which all cases share, so a call that goes nowhere
    // must not find the values of an earlier one.
    sym("CALLS").set_int(0);
    sym("GOT_I").set_int(0);
    sym("GOT_S1").set_string("");
    sym("GOT_S2").set_string("");
    log.clear();
    dma->eventPlayAni(c.ani);
    EXPECT_EQ(sym("CALLS").get_int(), c.calls);
    EXPECT_EQ(sym("GOT_I").get_int(), c.gotI);
    EXPECT_EQ(sym("GOT_S1").get_string(), c.s1);
    EXPECT_EQ(sym("GOT_S2").get_string(), c.s2);
    // Holds also for the cases that call nothing: an unknown index, the letters NSII, and a text
    // that starts with PLAY. The letter X below is the one that gets a log line.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(vm->stack_count(), 0u);
  }
  dma->eventPlayAni("CALL X " + id("F_VOID"));
  EXPECT_TRUE(logged(Mode::Debug, "Ikarus: skip ai-call: CALL X " + id("F_VOID")));
}

TEST_F(PlayAniTest, TypedCallErrorsReachTheCaller) {
  struct Case {
    std::string ani;
    // A part of the exception's message, enough to tell a wrong type, a target that is no
    // function, and too few or too many arguments apart.
    std::string what;
  } cases[] = {
      {"CALL I 5 " + id("F_STR"), "int"},
      {"CALL S x " + id("F_INT"), "string"},
      {"CALL S x " + id("GOT_I"), "Cannot call GOT_I: not a function"},
      {"CALL S x " + id("F_SS"), "not enough arguments provided for F_SS"},
      {"CALL SS x y " + id("F_STR"), "too many arguments provided for F_STR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ani);
    try {
      dma->eventPlayAni(c.ani);
      ADD_FAILURE() << "no error";
    } catch (const skarda::DaedalusScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}

TEST_F(DirectMemoryTest, TickRunsTheFrameHook) {
  s.int_var("FRAMES");
  s.function("_FF_HOOK");
  // Adds 1 to FRAMES on each run, so two ticks must give 2.
  s.code().label("_FF_HOOK").pushi(1).pushv("FRAMES").op(Op::ADDMOVI).op(Op::RSR);
  make();
  dma->tick(16);
  dma->tick(16);
  EXPECT_EQ(sym("FRAMES").get_int(), 2);

  // A variable of that name is no hook.
  s = skarda_kit::ScriptBuilder();
  // The old builder already declares _FF_HOOK as a function, so the variable of that name needs a
  // fresh one.
  game_kit::addEnginePackages(s);
  s.int_var("_FF_HOOK");
  make();
  EXPECT_NO_THROW(dma->tick(16));
}

}  // namespace
