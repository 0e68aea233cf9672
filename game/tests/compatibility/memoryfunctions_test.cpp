/*
 * Runs a small generated script against the emulated engine memory and checks what the script-side
 * memory helpers return, log and leave on the stack. SetUp writes the script's symbols and short
 * functions. Each test then calls make() before it touches vm, dma or sym(), and drives the
 * helpers either through those functions or directly with invoke and callInt. Instances bound to
 * an engine address are set against ordinary host records and symbols holding nothing. Log and
 * value stack are shared by the cases of a test, so the log is cleared before a check on it and
 * the stack is expected to end empty.
 */
#include "dmafixture.h"

namespace {

using namespace dmafixture;

class MemoryFunctionsTest : public DmaFixture {
 protected:
  void SetUp() override {
    // Variable #100 comes first, the packages behind it.
    s = skarda_kit::ScriptBuilder();
    while (s.size() < 100) s.int_var("PAD_" + std::to_string(s.size()));
    // With the padding filling indices 0 to 99, V100 gets index 100, which the tests turn into
    // byte offset 100 * 20 = 2000.
    s.record(s.int_var("V100")).ints = {7};
    game_kit::addEnginePackages(s);
    s.int_var("ARR", 4);
    s.int_var("GOT");
    s.int_var("OUT");
    s.class_("C_X", 16);
    // M sits at byte 8 of the class, so for an instance at address p the helpers must arrive at p
    // + 8.
    s.member("C_X", "M", Type::INT, 1, 8);
    inst = s.instance("INST", "C_X", {}, false);
    s.instance("PLAIN", "C_X", {}, false);
    s.instance("EMPTY", "C_X", {}, false);
    for (const char* i : {"INST", "PLAIN", "EMPTY"}) s.record(i).address_label = {};
    s.record("INST").word  = 0x7FFF0000;
    s.record("PLAIN").word = 0x7FFF0001;
    s.record("EMPTY").word = 0x7FFF0002;
    auto& c                = s.code();
    // In these lines fn() places the label first and the comma operator then appends the body, so
    // the order inside each statement decides where the function starts.
    fn("ADDR_V100", Type::INT), c.pushv("V100").bl("MEM_GETINTADDRESS").op(Op::RSR);
    fn("ADDR_ELEMENT", Type::INT), c.pushvv("ARR", 2).bl("_@").op(Op::RSR);
    fn("ADDR_FIRST", Type::INT), c.pushvv("ARR", 0).bl("MEM_GETFLOATADDRESS").op(Op::RSR);
    // gmovi selects the instance that the following member reference applies to; without it C_X.M
    // would have no object to resolve against.
    fn("ADDR_MEMBER_INST", Type::INT), c.gmovi("INST").pushv("C_X.M").bl("_@").op(Op::RSR);
    fn("ADDR_MEMBER_PLAIN", Type::INT), c.gmovi("PLAIN").pushv("C_X.M").bl("_@").op(Op::RSR);
    fn("WRITE_MEMBER"), c.pushi(5).gmovi("INST").pushv("C_X.M").op(Op::MOVI).op(Op::RSR);
    fn("READ_ARR2", Type::INT), c.pushv("ARR").pushi(2).bl("MEM_READSTATARR").op(Op::RSR);
    fn("READ_ARR9", Type::INT), c.pushv("ARR").pushi(9).bl("MEM_READSTATARR").op(Op::RSR);
    fn("WRITE_ARR1"), c.pushv("ARR").pushi(1).pushi(9).bl("MEM_WRITESTATARR").op(Op::RSR);
    const uint32_t fInt = fn("F_INT", Type::VOID, {{"P", Type::INT}});
    // The caller's argument is already on the stack, so the first MOVI stores it in P. The second
    // copies P to GOT, where a test can see which argument arrived.
    c.pushv("F_INT.P").op(Op::MOVI).pushv("F_INT.P").pushv("GOT").op(Op::MOVI).op(Op::RSR);
    const uint32_t fRet = fn("F_RET", Type::INT);
    c.pushi(42).op(Op::RSR);
    // Readable only after F_INT has been emitted, because fn() sets the label this looks up.
    const int32_t fIntAt = int32_t(*c.label_address("F_INT"));
    // Direct calls as a script writes them: the pushes and the call in one function.
    fn("BY_ID"), c.pushi(5).bl("MEMINT_STACKPUSHINT").pushi(int32_t(fInt)).bl("MEM_CALLBYID").op(Op::RSR);
    fn("BY_PTR"), c.pushi(6).bl("MEMINT_STACKPUSHINT").pushi(fIntAt).bl("MEM_CALLBYPTR").op(Op::RSR);
    fn("RESULT", Type::INT), c.pushi(int32_t(fRet)).bl("MEM_CALLBYID").bl("MEM_POPINTRESULT").op(Op::RSR);
    fn("PUSH_INST", Type::INSTANCE), c.pushi(int32_t(inst)).bl("MEMINT_STACKPUSHINST").op(Op::RSR);
    // Passes the index of a function where an instance is expected, to get the null result.
    fn("PUSH_NO_INST", Type::INSTANCE), c.pushi(int32_t(fInt)).bl("MEMINT_STACKPUSHINST").op(Op::RSR);
  }
  // Returns the symbol index, which is what MEM_CALLBYID takes; the label of the same name gives
  // the code address for MEM_CALLBYPTR.
  uint32_t fn(const std::string& name, Type result = Type::VOID,
              const skarda_kit::ScriptBuilder::Parameters& p = {}) {
    const uint32_t i = s.function(name, result, p);
    s.code().label(name);
    return i;
  }
  uint32_t inst = 0;
  // Pops the value the function returned, so a balanced call leaves the stack as it was.
  int32_t result(std::string_view f) {
    vm->call(f);
    return vm->pop_int();
  }
  // Each symbol takes 20 bytes in the variable area, so index 100 lies at base + 2000.
  uint32_t slotOf(std::string_view name) { return dma->variablesBase() + 20 * sym(name).index(); }
};

TEST_F(MemoryFunctionsTest, TakingAddresses) {
  make();
  const uint32_t at = mem().alloc(32);
  // INST is backed by engine memory, PLAIN by a host record without an engine address, and EMPTY
  // stays unset; the cases below depend on that difference.
  sym("INST").set_instance(std::make_shared<DirectMemory::memory_instance>(*dma, at));
  auto plain = std::make_shared<skarda_kit::VmRecord>();
  plain->bind_to(sym("PLAIN").index());
  sym("PLAIN").set_instance(plain);

  // Guards the literal 2000 used below, which is right only for index 100.
  ASSERT_EQ(sym("V100").index(), 100u);
  struct Case {
    std::function<int32_t()> run;
    uint32_t address;
    // An empty line means the call must log nothing at all.
    std::string line;
  } cases[] = {
      {[&] { return result("ADDR_V100"); }, dma->variablesBase() + 2000, ""},
      {[&] { return result("ADDR_FIRST"); }, slotOf("ARR"), ""},
      {[&] { return result("ADDR_ELEMENT"); }, 0xBAD10000,
       "Ikarus: _takeref - unable take reference to array element"},
      {[&] { return result("ADDR_MEMBER_INST"); }, at + 8, ""},
      {[&] { return result("ADDR_MEMBER_PLAIN"); }, 0xBAD10000,
       "Ikarus: _takeref - unable take reference to struct element"},
      {[&] { return callInt("_@", 99999); }, 0xBAD10000, "Ikarus: _takeref - unable to resolve symbol"},
      {[&] { return callInt("_@", int(sym("GOT").index())); }, 0xBAD20000,
       "Ikarus: _takeref - not a memory-instance: GOT"},
      {[&] { return callInt("_@", int(sym("EMPTY").index())); }, 0xBAD20000,
       "Ikarus: _takeref - not a memory-instance: EMPTY"},
      {[&] { return callInt("_@", int(sym("INST").index())); }, at, ""},
      {[&] { return callInt("_@", int(sym("PLAIN").index())); }, slotOf("PLAIN"), ""},
  };
  for (const Case& c : cases) {
    log.clear();
    // Compared unsigned, since values such as 0xBAD10000 come back from the script as negative
    // ints.
    EXPECT_EQ(uint32_t(c.run()), c.address) << c.line;
    if (c.line.empty())
      EXPECT_TRUE(log.lines().empty());
    else
      EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
    EXPECT_EQ(vm->stack_count(), 0u);
  }
  EXPECT_EQ(callInt("MEM_ReadInt", dma->variablesBase() + 2000), 7);
}

TEST_F(MemoryFunctionsTest, PointersAndInstances) {
  make();
  const uint32_t at = mem().alloc(24);
  invoke("MEM_PtrToInst", at);
  sym("INST").set_instance(vm->pop_instance());
  vm->call("WRITE_MEMBER");
  EXPECT_EQ(mem().readInt(at + 8), 5);
  // The words on either side stay zero, which shows that the write hit offset 8 and nothing next
  // to it.
  EXPECT_EQ(mem().readInt(at + 4), 0);
  EXPECT_EQ(mem().readInt(at + 12), 0);
  EXPECT_EQ(callInt("MEM_InstToPtr", int(sym("INST").index())), int32_t(at));

  // The slot of an instance symbol gives that symbol's own instance.
  auto plain = std::make_shared<skarda_kit::VmRecord>();
  sym("PLAIN").set_instance(plain);
  // The reverse of _@, which gives a host-backed instance its slot address.
  invoke("_^", slotOf("PLAIN"));
  EXPECT_EQ(vm->pop_instance(), plain);

  log.clear();
  invoke("MEM_PtrToInst", 0);
  // A null address is reported only at debug level and still yields an instance object, not a null
  // one.
  EXPECT_NE(vm->pop_instance(), nullptr);
  EXPECT_TRUE(logged(Mode::Debug, "mem_ptrtoinst: address is null"));

  // The address may lie inside a block: at + 4 comes back unchanged.
  invoke("MEM_AssignInst", int(sym("EMPTY").index()), int(at + 4));
  EXPECT_EQ(callInt("MEM_InstToPtr", int(sym("EMPTY").index())), int32_t(at + 4));

  struct Case {
    std::function<void()> run;
    std::string line;
  } cases[] = {
      {[&] { EXPECT_EQ(callInt("MEM_InstToPtr", int(sym("GOT").index())), 0); },
       "MEM_InstToPtr: Invalid instance: " + std::to_string(sym("GOT").index())},
      {[&] { EXPECT_EQ(callInt("MEM_InstToPtr", -1), 0); }, "MEM_InstToPtr: Invalid instance: -1"},
      {[&] { invoke("MEM_AssignInst", 99999, 16); }, "MEM_AssignInst: Invalid instance: 99999"},
      {[&] { invoke("MEM_AssignInst", int(sym("GOT").index()), 16); },
       "MEM_AssignInst: Invalid instance: " + std::to_string(sym("GOT").index())},
  };
  for (const Case& c : cases) {
    log.clear();
    c.run();
    EXPECT_TRUE(logged(Mode::Error, c.line)) << c.line;
  }
  // A symbol holding no instance has no address; asking touches nothing.
  sym("PLAIN").set_instance(nullptr);
  log.clear();
  EXPECT_EQ(callInt("MEM_InstToPtr", int(sym("PLAIN").index())), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(sym("PLAIN").get_instance(), nullptr);
}

TEST_F(MemoryFunctionsTest, MemoryAccessAndAllocation) {
  make();
  log.clear();
  EXPECT_EQ(callInt("MEM_Alloc", 0), 0);
  EXPECT_TRUE(logged(Mode::Debug, "alocation zero bytes"));
  const uint32_t a = uint32_t(callInt("MEM_Alloc", 10));
  ASSERT_NE(a, 0u);
  // Ten requested bytes become a block of 16, and the loop reads all four words, the rounded-up
  // tail included, as zero.
  EXPECT_EQ(mem().translate(a)->size, 16u);
  for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(callInt("MEM_ReadInt", a + i), 0);
  invoke("MEM_WriteInt", a + 4, 1234);
  EXPECT_EQ(callInt("MEM_ReadInt", a + 4), 1234);
  // Source comes first, then destination, then the byte count.
  invoke("MEM_CopyBytes", a + 4, a + 12, 4);
  EXPECT_EQ(mem().readInt(a + 12), 1234);
  // The old size is not trusted: the block's own is.
  const uint32_t b = uint32_t(callInt("MEM_Realloc", a, 99999, 64));
  EXPECT_EQ(mem().readInt(b + 12), 1234);
  EXPECT_EQ(mem().translate(b)->size, 64u);
  invoke("MEM_Free", b);
  EXPECT_EQ(mem().translate(b), nullptr);
  EXPECT_EQ(callInt("MEM_Alloc", -1), 0);

  Compatibility::zString z{};
  dma->memAssignString(z, "Ikarus");
  const uint32_t str = mem().alloc(20);
  // The string header is built on the host, so its 20 bytes are copied into a block to give
  // MEM_ReadString an address to read from.
  std::memcpy(mem().derefv(str, 20), &z, 20);
  EXPECT_EQ(callString("MEM_ReadString", str), "Ikarus");
  EXPECT_EQ(callString("MEM_ReadString", 0xBAD40000u), "");

  sym("ARR").set_int(33, 2);
  EXPECT_EQ(result("READ_ARR2"), 33);
  vm->call("WRITE_ARR1");
  EXPECT_EQ(sym("ARR").get_int(1), 9);
  log.clear();
  // ARR has four elements, so index 9 is out of range: the read logs, gives 0 and still leaves the
  // stack balanced.
  EXPECT_EQ(result("READ_ARR9"), 0);
  EXPECT_TRUE(mentions("MEM_ReadStatArr: "));
  EXPECT_EQ(vm->stack_count(), 0u);
}

TEST_F(MemoryFunctionsTest, DirectCalls) {
  make();

  // memint_stackpushint leaves its argument for the call that follows.
  vm->call("BY_ID");
  EXPECT_EQ(sym("GOT").get_int(), 5);
  EXPECT_EQ(vm->stack_count(), 0u);
  // Passes 6 rather than 5, so the value left in GOT by the previous call cannot satisfy the
  // check.
  vm->call("BY_PTR");
  EXPECT_EQ(sym("GOT").get_int(), 6);
  // The callee's result stays for the pop helper.
  EXPECT_EQ(result("RESULT"), 42);
  EXPECT_EQ(vm->stack_count(), 0u);

  struct Case {
    std::function<void()> run;
    Mode mode;
    std::string line;
  } cases[] = {
      {[&] { invoke("MEM_CallByID", int(sym("GOT").index())); }, Mode::Error,
       "MEM_CallByID: Provided symbol is not callable (not function, prototype or instance): " +
           std::to_string(sym("GOT").index())},
      {[&] { invoke("MEM_CallByPtr", int(sym("F_INT").address() + 1)); }, Mode::Error,
       "MEM_CallByPtr: Provided symbol is not callable (not function, prototype or instance): 0x" +
           [&] {
             char hex[16];
             // One past the function's start, so the address is not the one F_INT begins at; the
             // message prints it in hex without padding.
             std::snprintf(hex, sizeof(hex), "%x", sym("F_INT").address() + 1);
             return std::string(hex);
           }()},
      {[&] { EXPECT_EQ(callInt("MEM_GetFuncIdByOffset", 12), 0); }, Mode::Error,
       "TODO: mem_getfuncidbyoffset 12"},
      {[&] { invoke("memint_stackpushvar", 3); }, Mode::Debug, "TODO: memint_stackpushvar"},
  };
  for (const Case& c : cases) {
    log.clear();
    c.run();
    EXPECT_TRUE(logged(c.mode, c.line)) << c.line;
    EXPECT_EQ(vm->stack_count(), 0u) << c.line;
  }
  log.clear();
  // Offset 0 gives 0 silently, whereas 12 above gives the same 0 with an error line.
  EXPECT_EQ(callInt("MEM_GetFuncIdByOffset", 0), 0);
  EXPECT_TRUE(log.lines().empty());

  auto rec = std::make_shared<skarda_kit::VmRecord>();
  sym("INST").set_instance(rec);
  vm->call("PUSH_INST");
  EXPECT_EQ(vm->pop_instance(), rec);
  vm->call("PUSH_NO_INST");
  EXPECT_EQ(vm->pop_instance(), nullptr);
}

}  // namespace
