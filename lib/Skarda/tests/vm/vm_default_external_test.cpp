/*
 * Runs scripts that call externals without a binding and checks what the default external callback
 * sees and what stays on the stack. In the standard form the machine has already taken the
 * arguments and pushed a neutral result when the callback runs; in the custom form the callback
 * does both itself. Each script is MAIN's body handed to unbound_script, and callbacks are
 * registered on the finished machine before MAIN runs. The last two tests cover the access trap,
 * which is called when PUSHV or PUSHVI names a marked symbol.
 */
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::DaedalusSymbol;
using skarda::DaedalusVm;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
using Type = DaedalusDataType;
using Op   = DaedalusOpcode;

/// Unbound externals; MAIN runs `main` and returns nothing.
std::unique_ptr<ProbeVm> unbound_script(const std::function<void(skarda_kit::ScriptAssembler&)>& main) {
  ScriptBuilder s;
  skarda_kit::declare_record_class(s, false);
  s.instance("REC", "C_REC", "NOP");
  s.int_var("T");
  s.external("MIX", Type::INT, {{"A", Type::INT}, {"B", Type::STRING}, {"C", Type::INSTANCE}});
  s.external("MAKE", Type::STRING);
  s.external("GIVE_F", Type::FLOAT);
  s.external("GIVE_S", Type::STRING);
  s.external("GIVE_I", Type::INSTANCE);
  s.external("GIVE_FN", Type::FUNCTION, {{"F", Type::FUNCTION}});
  s.external("GIVE_V", Type::VOID);
  s.function("MAIN");
  auto& a = s.code();
  a.label("NOP").op(Op::RSR);
  a.label("MAIN");
  main(a);
  a.op(Op::RSR);
  auto vm = skarda_kit::make_vm(s);
  // MAKE is the exception: it is bound, so it never reaches the default callback. The lower-case
  // name has to find it; otherwise the first test would see MAKE before MIX.
  vm->register_external("make", [] { return std::string("argument"); });
  return vm;
}

TEST(VmDefaultExternal, StandardFormBalancesTheStack) {
  auto vm = unbound_script([](auto& a) { a.pushi(3).be("MAKE").pushvi("REC").be("MIX"); });
  std::vector<std::string> seen;
  vm->register_default_external([&](std::string_view name) { seen.emplace_back(name); });
  const auto free_before = vm->free_string_count();
  vm->unsafe_call(&vm->symbol("MAIN"));
  // MAIN is void: its frame drops what MIX left, so look inside the call instead.
  auto inside = unbound_script([](auto& a) { a.pushi(3).be("MAKE").pushvi("REC").be("MIX"); });
  const DaedalusSymbol* called = nullptr;
  inside->register_default_external([&](const DaedalusSymbol& sym) {
    called = &sym;
    EXPECT_EQ(inside->stack_count(), 1U);
    EXPECT_EQ(inside->frame(0).value.index(), 0U);  // int 0
    // Popped to read it, then pushed back so that MAIN goes on with the same stack.
    EXPECT_EQ(inside->pop_int(), 0);
    inside->push_int(0);
  });
  const auto inside_free = inside->free_string_count();
  inside->unsafe_call(&inside->symbol("MAIN"));
  EXPECT_EQ(called, &inside->symbol("MIX"));
  EXPECT_EQ(inside->free_string_count(), inside_free);  // the string's slot is free again
  EXPECT_EQ(seen, std::vector<std::string>{"MIX"});
  EXPECT_EQ(vm->free_string_count(), free_before);
}

TEST(VmDefaultExternal, NeutralResults) {
  struct Case {
    const char* external;
    std::size_t pushed;
  };
  for (const Case& c :
       std::vector<Case>{{"GIVE_F", 1}, {"GIVE_S", 1}, {"GIVE_I", 1}, {"GIVE_V", 0}, {"GIVE_FN", 1}}) {
    SCOPED_TRACE(c.external);
    auto one          = unbound_script([&](auto& a) { a.pushi(1).be(c.external).be("GIVE_V"); });
    std::size_t depth = 99;
    // GIVE_V is unbound too and calls back a second time; only the first call, the external under
    // test, is looked at.
    bool first        = true;
    one->register_default_external([&](const DaedalusSymbol&) {
      if (first) {
        depth = one->stack_count();
        first = false;
        if (depth == 0) return;
        // Frames count from the bottom, so the top is depth - 1; for GIVE_F that is frame 1, above
        // the pushed 1. The return above keeps depth - 1 from wrapping around at zero.
        const auto& f = one->frame(static_cast<std::uint32_t>(depth - 1));
        if (std::string(c.external) == "GIVE_F") EXPECT_EQ(std::get<float>(f.value), 0.0F);
        if (std::string(c.external) == "GIVE_S") EXPECT_EQ(one->pop_string(), "");
        if (std::string(c.external) == "GIVE_I")
          EXPECT_EQ(std::get<std::shared_ptr<skarda::DaedalusInstance>>(f.value), nullptr);
        if (std::string(c.external) == "GIVE_FN") EXPECT_EQ(std::get<std::int32_t>(f.value), 0);
      }
    });
    one->unsafe_call(&one->symbol("MAIN"));
    // GIVE_FN consumes the pushed 1 (a function argument is one int); the others leave it.
    const std::size_t under = std::string(c.external) == "GIVE_FN" ? 0 : 1;
    EXPECT_EQ(depth, under + c.pushed);
  }
}

TEST(VmDefaultExternal, ReplacementCustomFormAndAbsence) {
  auto vm   = unbound_script([](auto& a) { a.pushi(4).be("GIVE_FN").pushv("T").op(Op::MOVI); });
  int first = 0, second = 0;
  vm->register_default_external([&](std::string_view) { ++first; });
  vm->register_default_external([&](std::string_view) { ++second; });
  vm->unsafe_call(&vm->symbol("MAIN"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);

  // The custom form gets the stack untouched: it pops the pushed 4 itself and must push the
  // result, 14, for the MOVI into T.
  vm->register_default_external_custom([](DaedalusVm& m, DaedalusSymbol& sym) {
    EXPECT_EQ(sym.name(), "GIVE_FN");
    m.push_int(m.pop_int() + 10);
  });
  vm->unsafe_call(&vm->symbol("MAIN"));
  EXPECT_EQ(vm->symbol("T").get_int(0, nullptr), 14);

  auto bare = unbound_script([](auto& a) { a.be("GIVE_V"); });
  try {
    bare->unsafe_call(&bare->symbol("MAIN"));
    ADD_FAILURE() << "no error";
  } catch (const skarda::DaedalusVmException& e) {
    EXPECT_STREQ(e.what(), "be: no external registered for GIVE_V");
  }
}

TEST(VmDefaultExternal, FailingCallbackLeavesOneResult) {
  auto vm = unbound_script([](auto& a) { a.be("GIVE_S").pushv("T").op(Op::MOVI); });
  vm->register_default_external(
      [](std::string_view) { throw skarda::DaedalusVmException("callback failed"); });
  // FAIL lets the error out of unsafe_call, so the stack can be counted as the failed BE left it;
  // the MOVI after it never runs.
  vm->register_exception_handler(
      [](DaedalusVm&, const skarda::DaedalusScriptError&, const skarda::DaedalusInstruction&) {
        return skarda::DaedalusVmExceptionStrategy::FAIL;
      });
  EXPECT_THROW(vm->unsafe_call(&vm->symbol("MAIN")), skarda::DaedalusVmException);
  EXPECT_EQ(vm->stack_count(), 1U);  // the neutral string, not two
}

TEST(VmDefaultExternal, AccessTrap) {
  auto vm = unbound_script([](auto& a) { a.pushv("T").pushvi("REC").pushvv("T", 0); });
  vm->symbol("T").set_access_trap_enable(true);
  vm->symbol("REC").set_access_trap_enable(true);
  std::vector<std::string> trapped;
  vm->register_access_trap([&](DaedalusSymbol& sym) { trapped.push_back(sym.name()); });
  // Stepped by hand, because unsafe_call would drop what the void MAIN leaves and the count below
  // needs it.
  vm->push_call(&vm->symbol("MAIN"));
  vm->jump(vm->symbol("MAIN").address());
  while (vm->exec()) {
  }
  // PUSHVV names T again without calling the trap, so T is listed once. A trapped PUSHV or PUSHVI
  // pushes nothing, which is why one of three values remains.
  EXPECT_EQ(trapped, (std::vector<std::string>{"T", "REC"}));
  EXPECT_EQ(vm->stack_count(), 1U);  // PUSHVV pushes all the same

  vm->register_access_trap({});  // off
  while (vm->stack_count() > 0) static_cast<void>(vm->pop_reference());
  vm->jump(vm->symbol("MAIN").address());
  while (vm->exec()) {
  }
  // Both symbols are still marked, but without a callback all three instructions push.
  EXPECT_EQ(vm->stack_count(), 3U);
}

TEST(VmDefaultExternal, TrapThatJumps) {
  // MAIN: PUSHV T (5) | PUSHI 1 (5) | RSR ; the trap jumps to the RSR minus 5.
  auto vm = unbound_script([](auto& a) { a.pushv("T").pushi(1); });
  vm->symbol("T").set_access_trap_enable(true);
  // The machine still adds the 5 bytes of the PUSHV after the trap returns: offset 5 + 5 = 10, the
  // RSR. The PUSHI at offset 5 is skipped, so the stack stays empty.
  vm->register_access_trap([&](DaedalusSymbol&) { vm->unsafe_jump(vm->symbol("MAIN").address() + 10 - 5); });
  vm->push_call(&vm->symbol("MAIN"));
  vm->jump(vm->symbol("MAIN").address());
  while (vm->exec()) {
  }
  EXPECT_EQ(vm->stack_count(), 0U);
}
}  // namespace
