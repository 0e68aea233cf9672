/*
 * Tests how native callables are bound to script externals and what reaches them when the script
 * calls them. One helper assembles a small script with a fixed set of classes, variables and
 * externals; a test supplies the body of MAIN, registers callables, runs MAIN and then looks at
 * captured values, the error text or the stack height. Mismatched signatures are expected to fail
 * while binding, mismatched arguments while the call pops them. The externals are declared once
 * for the whole file, so a changed declaration there shifts the texts and counts expected in the
 * tests.
 */
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <bit>
#include <optional>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusFunction;
using skarda::DaedalusOpcode;
using skarda::DaedalusVm;
using skarda::IItem;
using skarda::INpc;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
using Type     = DaedalusDataType;
using Op       = DaedalusOpcode;
using Instance = std::shared_ptr<skarda::DaedalusInstance>;

// Turns a script error into its text, so that failure and success can be compared as strings;
// tables use "no error" as the expected message of a call that succeeds. An exception of an
// unrelated type is not caught here and fails the test.
template <typename F>
std::string script_error(F&& f) {
  try {
    f();
  } catch (const skarda::DaedalusScriptError& e) {
    return e.what();
  }
  return "no error";
}

/// Externals of every parameter type, a function with a FUNCTION parameter, func variables and
/// bound instances of C_NPC, C_ITEM and the opaque C_SVM.
std::unique_ptr<ProbeVm> external_script(const std::function<void(skarda_kit::ScriptAssembler&)>& code = {}) {
  ScriptBuilder s;
  skarda_kit::declare_game_classes(s);
  s.instance("HERO_NPC", "C_NPC", "NOP");
  s.instance("SWORD", "C_ITEM", "NOP");
  s.instance("VOICE", "C_SVM", "NOP");
  // A plain int variable: the tests use it as a symbol that is neither an external nor able to
  // name a function.
  s.int_var("COUNT");
  s.function("FN", Type::VOID, {}, "NOP");
  s.function_var("FV");
  s.function_var("FV2");
  s.function_var("LOOP");
  s.external("EXT_II", Type::VOID, {{"A", Type::INT}, {"B", Type::INT}});
  s.external("EXT_ALL", Type::INT,
             {{"A", Type::INT},
              {"B", Type::FLOAT},
              {"C", Type::STRING},
              {"D", Type::INSTANCE},
              {"E", Type::FUNCTION}});
  s.external("EXT_F", Type::FLOAT);
  s.external("EXT_S", Type::STRING, {{"A", Type::STRING}});
  s.external("EXT_N", Type::INSTANCE, {{"A", Type::INSTANCE}});
  s.external("EXT_NI", Type::VOID, {{"A", Type::INSTANCE}, {"B", Type::INSTANCE}});
  s.external("EXT_B", Type::INT);
  s.external("EXT_FL", Type::VOID, {{"A", Type::FLOAT}});
  s.external("EXT_SS", Type::VOID, {{"A", Type::STRING}, {"B", Type::STRING}});
  // Takes nothing and returns a string, so a script can call it repeatedly to get several
  // temporary strings alive at once.
  s.external("MAKE1", Type::STRING);
  s.external("EXT_D", Type::VOID, {{"A", Type::INSTANCE}});
  s.external("EXT_FN", Type::VOID, {{"A", Type::FUNCTION}});
  s.instance("LOOSE", "C_NPC", "NOP");
  s.instance("EMPTY", "C_NPC", "NOP");
  s.function("MAIN", Type::INT);
  // CUT must stay the last declaration. Its two parameters then end the script's own table, and
  // the count of 4 set below reaches beyond it.
  s.external("CUT", Type::VOID, {{"A", Type::INT}, {"B", Type::INT}});
  s.record("CUT").count = 4;  // parameters would run past the table
  auto& a               = s.code();
  // A lone return, shared as the body of FN and of the declared instances.
  a.label("NOP").op(Op::RSR);
  a.label("MAIN");
  // Without code, MAIN returns at once; the binding tests need no more than the symbol table.
  if (code) code(a);
  a.op(Op::RSR);
  auto script = s.load();
  skarda_kit::bind_game_classes(script);
  auto vm = std::make_unique<ProbeVm>(std::move(script));
  // HERO_NPC and SWORD get their records through allocate_instance, whereas LOOSE is merely handed
  // a pointer further down. TypedInstancePop relies on that difference: a record that was just
  // handed over is reported as an unregistered type. EMPTY is given nothing and so stands for the
  // null instance.
  vm->allocate_instance(std::make_shared<INpc>(), &vm->symbol("HERO_NPC"));
  vm->allocate_instance(std::make_shared<IItem>(), &vm->symbol("SWORD"));
  static_cast<void>(vm->init_opaque_instance(&vm->symbol("VOICE")));
  vm->symbol("LOOSE").set_instance(std::make_shared<INpc>());
  // A function variable holds the symbol index of its target. FV names FN, FV2 names FV and so
  // reaches FN in two steps, and LOOP names itself and never reaches a function.
  vm->symbol("FV").set_int(static_cast<std::int32_t>(vm->symbol("FN").index()), 0, nullptr);
  vm->symbol("FV2").set_int(static_cast<std::int32_t>(vm->symbol("FV").index()), 0, nullptr);
  vm->symbol("LOOP").set_int(static_cast<std::int32_t>(vm->symbol("LOOP").index()), 0, nullptr);
  return vm;
}

// Pairs a binding attempt with the exact text it must fail with. The callables are empty because
// the check concerns their signature and does not call them. Names are given in lower case while
// the messages carry the declared upper case, so the lookup has to ignore case.
TEST(VmExternals, BindingChecksTheDeclaration) {
  auto vm                         = external_script();
  // The middle part shared by the count messages; a case puts "not enough" before it and the two
  // numbers after it.
  const std::string ext_all_count = " arguments declared for external EXT_ALL: declared ";
  struct Case {
    std::function<void(DaedalusVm&)> bind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](DaedalusVm& m) { m.register_external("fn", std::function<void()>()); }, "symbol is not external"},
      {[](DaedalusVm& m) { m.register_external("count", std::function<void()>()); },
       "symbol is not external"},
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<void()>()); },
       "external EXT_F has illegal return type 'void', expected 'float'"},
      {[](DaedalusVm& m) { m.register_external("ext_ii", std::function<int(int, int)>()); },
       "external EXT_II has illegal return type '<non-void>', expected 'void'"},
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<bool()>()); },
       "external EXT_F has illegal return type 'int', expected 'float'"},
      {[](DaedalusVm& m) { m.register_external("ext_s", std::function<float(std::string_view)>()); },
       "external EXT_S has illegal return type 'float', expected 'string'"},
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<std::string()>()); },
       "external EXT_F has illegal return type 'string', expected 'float'"},
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<Instance()>()); },
       "external EXT_F has illegal return type 'instance', expected 'float'"},
      {[](DaedalusVm& m) { m.register_external("ext_s", std::function<int(std::string_view)>()); },
       "external EXT_S has illegal return type 'int', expected 'string'"},
      // return type before count
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<int(int)>()); },
       "external EXT_F has illegal return type 'int', expected 'float'"},
      {[](DaedalusVm& m) { m.register_external("ext_f", std::function<float(int)>()); },
       "too many arguments declared for external EXT_F: declared 1 expected 0"},
      {[](DaedalusVm& m) { m.register_external("ext_all", std::function<int(int, float)>()); },
       "not enough" + ext_all_count + "2 expected 5"},
      {[](DaedalusVm& m) { m.register_external("cut", std::function<void(int, int, int, int)>()); },
       // the table ends with the machine's own string symbol after the two parameters
       "too many arguments declared for external CUT: declared 4 expected 3"},
      // count before parameters; the first wrong parameter only
      {[](DaedalusVm& m) { m.register_external("ext_all", std::function<int(float, int, int, int, int)>()); },
       "external EXT_ALL.A has illegal parameter type 'float' (no. 1), expected 'int'"},
      {[](DaedalusVm& m) { m.register_external("ext_all", std::function<int(int, int, int, int, int)>()); },
       "external EXT_ALL.B has illegal parameter type 'int/func' (no. 2), expected 'float'"},
      {[](DaedalusVm& m) {
         // The third parameter is an int where a string is declared. The message says 'int/func'
         // because a C++ int may stand for either script type, and parameters are numbered from 1.
         m.register_external("ext_all", std::function<int(int, float, int, Instance, int)>());
       },
       "external EXT_ALL.C has illegal parameter type 'int/func' (no. 3), expected 'string'"},
      {[](DaedalusVm& m) {
         m.register_external("ext_all",
                             std::function<int(int, float, std::string_view, std::string_view, int)>());
       },
       "external EXT_ALL.D has illegal parameter type 'string' (no. 4), expected 'instance'"},
      {[](DaedalusVm& m) {
         // A typed instance pointer is reported simply as 'instance'; its class plays no part in
         // the check of the declaration.
         m.register_external(
             "ext_all", std::function<int(int, float, std::string_view, Instance, std::shared_ptr<INpc>)>());
       },
       "external EXT_ALL.E has illegal parameter type 'instance' (no. 5), expected 'function'"},
  };
  int first_calls = 0;
  vm->register_external("ext_f", std::function<float()>([&] {
                          ++first_calls;
                          return 1.5F;
                        }));
  // The cases share one machine, so a refused binding must leave the declarations as they were for
  // the cases after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(script_error([&] { c.bind(*vm); }), c.message);
  }
  vm->register_external("no_such_external", std::function<void()>([] {}));  // silently nothing

  // Instance parameters bind against any class; bool, int and DaedalusFunction take FUNCTION.
  vm->register_external(
      "ext_all",
      std::function<bool(bool, float, std::string_view, std::shared_ptr<INpc>, DaedalusFunction)>());
  // This binding and the one before it pass by not throwing; an exception would leave the test
  // body and fail it.
  vm->register_external("ext_all", std::function<int(int, float, std::string_view, Instance, int)>());
}

TEST(VmExternals, ArgumentsArriveInDeclarationOrder) {
  // The 1 lies under the 2. The last parameter is on top, so B is popped first and takes 2, then A
  // takes 1; popping in declaration order would swap them.
  auto vm   = external_script([](auto& a) { a.pushi(1).pushi(2).be("EXT_II"); });
  int got_a = 0, got_b = 0;
  vm->register_external("ext_ii", [&](int a, int b) {
    got_a = a;
    got_b = b;
  });
  vm->call_function(&vm->symbol("MAIN"));
  EXPECT_EQ(got_a, 1);
  EXPECT_EQ(got_b, 2);
  // Both arguments are consumed and a void external pushes nothing in their place.
  EXPECT_EQ(vm->stack_count(), 0U);

  // A second binding replaces the first.
  vm->register_external("ext_ii", [&](int, int) { got_a = -1; });
  vm->call_function(&vm->symbol("MAIN"));
  EXPECT_EQ(got_a, -1);
}

TEST(VmExternals, Conversions) {
  // bool parameters: any non-zero int is true; a true result pushes 1.
  for (std::int32_t v : {5, -1, 0}) {
    auto vm  = external_script([&](auto& a) { a.pushi(v).pushi(0).be("EXT_II"); });
    // Starts as the opposite of what is expected, so a callable that did not run fails too: for 5
    // it starts false and must become true.
    bool got = v == 0;
    vm->register_external("ext_ii", [&](bool a, int) { got = a; });
    vm->call("MAIN");
    EXPECT_EQ(got, v != 0) << v;
  }
  {
    auto vm = external_script([](auto& a) { a.be("EXT_B"); });
    vm->register_external("ext_b", [] { return true; });
    // MAIN does nothing with the value, so the 1 pushed for `true` is still on the stack as MAIN's
    // own result.
    EXPECT_EQ(vm->call_function<int>(&vm->symbol("MAIN")), 1);
  }
  {  // a float over an int frame keeps its bits
    // The pushed int is 1069547520, the bit pattern of 1.5. Converting its value instead of
    // keeping the bits would hand over a float of about a billion.
    auto vm   = external_script([](auto& a) { a.pushi(std::bit_cast<std::int32_t>(1.5F)).be("EXT_FL"); });
    float got = 0;
    vm->register_external("ext_fl", [&](float f) { got = f; });
    vm->call("MAIN");
    EXPECT_EQ(got, 1.5F);
  }
  {  // an empty stack reads 0, false and 0.0 for plain values, and fails for strings and instances
    // The order of the calls matters: the first two run on the empty stack and fill the variables
    // below before EXT_D fails and ends the call. The starting values -1, true and -1 differ from
    // the expected ones, so an external that was skipped would show.
    auto vm   = external_script([](auto& a) { a.be("EXT_II").be("EXT_FL").be("EXT_D"); });
    float got = -1;
    bool flag = true;
    int other = -1;
    vm->register_external("ext_ii", [&](bool a, int b) {
      flag  = a;
      other = b;
    });
    vm->register_external("ext_fl", [&](float f) { got = f; });
    vm->register_external("ext_d", [&](Instance) {});
    EXPECT_NE(script_error([&] { vm->call("MAIN"); }), "no error");
    EXPECT_FALSE(flag);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(got, 0.0F);
    auto strings = external_script([](auto& a) { a.be("EXT_SS"); });
    strings->register_external("ext_ss", [](std::string_view, std::string_view) {});
    EXPECT_NE(script_error([&] { strings->call("MAIN"); }), "no error");
  }
  {  // two temporary strings are both readable; an empty string result is a temporary too
    // The first "one" is consumed by EXT_S, which leaves an empty string; the second "one" goes on
    // top of it. EXT_SS therefore gets the empty string first and "one" second.
    auto vm = external_script([](auto& a) { a.be("MAKE1").be("EXT_S").be("MAKE1").be("EXT_SS"); });
    std::string a, b = "unset";
    vm->register_external("make1", [] { return std::string("one"); });
    vm->register_external("ext_s", [](std::string_view) { return std::string(); });
    // The views are copied into strings inside the callable, because the temporaries they point to
    // need not outlive the call.
    vm->register_external("ext_ss", [&](std::string_view x, std::string_view y) {
      a = x;
      b = y;
    });
    vm->call("MAIN");
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "one");
  }
}

TEST(VmExternals, TypedInstancePop) {
  // These are the type names that typeid gives under the Itanium C++ ABI, as used by GCC and
  // Clang: lengths precede the parts, so 4INpc is the four letters INpc. Renaming a class or its
  // namespace changes the expected texts.
  const std::string expected_npc = ", expected N6skarda4INpcE";
  struct Case {
    const char* pushed;
    std::string message;
    bool arrives_null;
  };
  const std::vector<Case> cases = {
      {"HERO_NPC", "no error", false},
      {"EMPTY", "no error", true},
      {"SWORD", "Popping instance of wrong type: N6skarda5IItemE" + expected_npc, false},
      {"VOICE", "Popping instance of wrong type: N6skarda22DaedalusOpaqueInstanceE" + expected_npc, false},
      {"LOOSE", "Popping instance of unregistered type: N6skarda4INpcE" + expected_npc, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushed);
    // SWORD is a right value for the second parameter, so any error comes from the symbol under
    // test in the first.
    auto vm = external_script([&](auto& a) { a.pushvi(c.pushed).pushvi("SWORD").be("EXT_NI"); });
    // Stays empty if the callable is not reached, which compares unequal to both true and false.
    std::optional<bool> got_null;
    vm->register_external(
        "ext_ni", [&](std::shared_ptr<INpc> npc, std::shared_ptr<IItem>) { got_null = npc == nullptr; });
    EXPECT_EQ(script_error([&] { vm->call("MAIN"); }), c.message);
    if (c.message == "no error") {
      EXPECT_EQ(got_null, c.arrives_null);
    }
  }
  {  // the generic record type takes any instance
    auto vm = external_script([](auto& a) { a.pushvi("VOICE").be("EXT_D"); });
    Instance got;
    vm->register_external("ext_d", [&](Instance i) { got = std::move(i); });
    vm->call("MAIN");
    EXPECT_EQ(got, vm->symbol("VOICE").get_instance());
  }
  {  // the later parameter is checked first; the earlier argument is then still on the stack
    // Both arguments are NPCs, and just the second parameter wants an item. The message therefore
    // names the item type, and the count of 1 is the first argument, not yet popped.
    auto vm = external_script([](auto& a) { a.pushvi("HERO_NPC").pushvi("HERO_NPC").be("EXT_NI"); });
    vm->register_external("ext_ni", [](std::shared_ptr<INpc>, std::shared_ptr<IItem>) {});
    EXPECT_EQ(script_error([&] { vm->call("MAIN"); }),
              "Popping instance of wrong type: N6skarda4INpcE, expected N6skarda5IItemE");
    EXPECT_EQ(vm->stack_count(), 1U);
  }
}

TEST(VmExternals, FunctionArguments) {
  struct Case {
    const char* symbol;  // null: an index past the table
    const char* expected;
  };
  // FV2 has to be followed twice, to FV and then to FN. LOOP must end in null instead of being
  // followed for ever.
  const std::vector<Case> cases = {
      {"FN", "FN"}, {"FV", "FN"}, {"FV2", "FN"}, {"COUNT", nullptr}, {"LOOP", nullptr}, {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol != nullptr ? c.symbol : "past the table");
    // The index has to be known before the body of MAIN is assembled. A first script is built just
    // to read it; it holds in the second because external_script declares the same symbols in the
    // same order.
    auto probe = external_script();
    const auto index =
        c.symbol != nullptr ? static_cast<std::int32_t>(probe->symbol(c.symbol).index()) : 0x7FFFFFF;
    auto vm = external_script([&](auto& a) { a.pushi(index).be("EXT_FN"); });
    std::optional<DaedalusFunction> got;
    vm->register_external("ext_fn", [&](DaedalusFunction f) { got = f; });
    vm->call("MAIN");
    // Reading an empty optional is undefined, so the test stops here if the callable was not
    // reached. It also shows that an argument naming no function still leads to a call, with a
    // null symbol.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value, c.expected != nullptr ? &vm->symbol(c.expected) : nullptr);
  }
}

// Binding accepts an empty std::function, since its signature fits. The call pops both arguments
// first and then throws std::bad_function_call, which is no script error, so EXPECT_THROW is used
// instead of script_error.
TEST(VmExternals, EmptyCallableFailsAfterPopping) {
  auto vm = external_script([](auto& a) { a.pushi(1).pushi(2).be("EXT_II"); });
  vm->register_external("ext_ii", std::function<void(int, int)>());
  EXPECT_THROW(vm->call("MAIN"), std::bad_function_call);
  EXPECT_EQ(vm->stack_count(), 0U);
}

/// Every signature the program binds compiles.
[[maybe_unused]] void all_signatures(DaedalusVm& vm) {
  using N  = std::shared_ptr<INpc>;
  using I  = std::shared_ptr<IItem>;
  using D  = Instance;
  using sv = std::string_view;
  using s  = std::string;
// Makes the compiler instantiate the binding code for one signature. The enclosing function is not
// called, so neither the name "x" nor the empty callable is ever used.
#define BIND(...) vm.register_external("x", std::function<__VA_ARGS__>())
  BIND(s(N));
  BIND(s(sv, sv));
  BIND(s(float));
  BIND(s(int));
  BIND(N(N));
  BIND(N(int));
  BIND(I(N));
  BIND(bool());
  BIND(bool(N));
  BIND(bool(N, I));
  BIND(bool(N, N));
  BIND(bool(N, sv));
  BIND(bool(N, sv, int));
  BIND(bool(N, int));
  BIND(bool(N, int, int, int));
  BIND(bool(N, int, int, int, int));
  BIND(bool(I));
  BIND(bool(I, N));
  BIND(bool(I, int));
  BIND(bool(sv));
  BIND(bool(sv, sv));
  BIND(bool(sv, bool, bool));
  BIND(bool(sv, int, int, sv, int));
  BIND(bool(int, sv, int, int, sv, int));
  BIND(bool(int, int, int, int));
  BIND(float(int));
  BIND(int());
  BIND(int(D));
  BIND(int(N));
  BIND(int(N, I));
  BIND(int(N, N));
  BIND(int(N, sv));
  BIND(int(N, int));
  BIND(int(N, int, int));
  BIND(int(sv, int));
  BIND(int(sv, int, int, sv, int));
  BIND(int(float));
  BIND(int(int));
  BIND(int(int, int));
  BIND(void());
  BIND(void(N));
  BIND(void(N, I));
  BIND(void(N, N));
  BIND(void(N, N, sv));
  BIND(void(N, N, int));
  BIND(void(N, sv));
  BIND(void(N, sv, sv));
  BIND(void(N, sv, float));
  BIND(void(N, sv, float, float));
  BIND(void(N, sv, float, float, float, float, float));
  BIND(void(N, sv, int));
  BIND(void(N, sv, int, int, sv, int, int, int));
  BIND(void(N, float));
  BIND(void(N, float, float, float));
  BIND(void(N, int));
  BIND(void(N, int, N, N));
  BIND(void(N, int, int));
  BIND(void(N, int, int, sv));
  BIND(void(N, int, int, float));
  BIND(void(N, int, int, int, int, int, sv));
  BIND(void(sv));
  BIND(void(sv, sv));
  BIND(void(sv, sv, sv, sv, int));
  // D is the generic instance pointer, which stands here beside the typed ones because it takes an
  // instance of any class.
  BIND(void(sv, D, D, int, int, int, int));
  BIND(void(sv, int));
  BIND(void(int));
  BIND(void(int, sv));
  BIND(void(int, sv, int));
  BIND(void(int, int));
  BIND(void(int, int, sv));
  BIND(void(int, int, sv, int));
  BIND(void(int, int, int));
  BIND(void(int, int, int, int, int));
  BIND(void(int, int, int, int, int, int, int));
#undef BIND
}
}  // namespace
