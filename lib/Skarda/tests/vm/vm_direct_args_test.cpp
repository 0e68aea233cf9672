// A bound external of two ints or texts called right after the two pushes of its arguments takes
// them as the loop read them instead of popping their frames. Each case runs through the loop and
// one `exec` at a time (where every BE pops its arguments), and both must end alike: what the
// natives were given, the variables, the errors, the stack with the slots above its top.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {
using skarda::DaedalusOpcode;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptAssembler;
using skarda_kit::ScriptBuilder;
using Op   = DaedalusOpcode;
using Type = skarda::DaedalusDataType;

constexpr std::uint32_t watched_slots = 8;

struct Conditions {
  bool instance           = true;
  std::uint32_t preloaded = 0;  // ints pushed before the call
  // Texts pushed after them: as many as the temporary strings have slots, the call's text result
  // makes them grow, and with them move.
  std::uint32_t held_texts = 0;
};

/// The script every case runs in: its body is MAIN's code. TEMPORARIES is the position the
/// machine gives its temporary strings symbol, for code that names it.
class Case {
 public:
  Case(const std::function<void(ScriptAssembler&, std::uint32_t)>& body, const Conditions& setup)
      : _setup(setup) {
    declare(_builder);
    ScriptBuilder probe;
    declare(probe);
    probe.code().label("MAIN").op(Op::RSR);
    probe.code().label("INNER").op(Op::RSR);
    const std::uint32_t temporaries = skarda_kit::make_vm(probe)->temporary_strings()->index();
    _builder.code().label("MAIN");
    body(_builder.code(), temporaries);
    _builder.code().op(Op::RSR);
    // A script function the re-entering natives call: an external of its own, with other
    // arguments, while theirs are still in flight.
    _builder.code().label("INNER").pushi(5).pushi(6).be("SUM").op(Op::RSR);
  }

  std::vector<std::string> run(bool stepwise) const {
    auto script = _builder.load();
    skarda_kit::bind_record_class(script);
    auto vm     = std::make_unique<ProbeVm>(std::move(script));
    auto record = std::make_shared<skarda_kit::VmRecord>();
    record->bind_to(vm->symbol("SELF").index());
    record->id   = 3;
    record->name = "rec";
    (void)vm->symbol("C_REC.ID").get_int(0, record.get());
    vm->symbol("N").set_int(5);
    vm->symbol("F").set_float(1.5F);
    vm->symbol("S").set_string("left");
    vm->symbol("T").set_string("right");
    if (_setup.instance) vm->unsafe_set_gi(record);
    vm->symbol("SELF").set_instance(record);

    std::vector<std::string> lines;
    auto* log = &lines;
    vm->register_exception_handler([log, probe = vm.get()](skarda::DaedalusVm& m,
                                                           const skarda::DaedalusScriptError& e,
                                                           const skarda::DaedalusInstruction& i) {
      log->push_back("error at " + std::to_string(m.pc()) + " op " + std::to_string(int(i.op)) + ": " +
                     e.what() + ", stack " + std::to_string(probe->stack_count()));
      return skarda::lenient_vm_exception_handler(m, e, i);
    });
    const auto said = [log](std::string what) { log->push_back(std::move(what)); };
    vm->register_external("JOIN", [said](std::string_view a, std::string_view b) {
      said("JOIN " + std::string(a) + "," + std::string(b));
      return std::string(a) + "+" + std::string(b);
    });
    vm->register_external("SUM", [said](int a, int b) {
      said("SUM " + std::to_string(a) + "," + std::to_string(b));
      return a * 10 + b;
    });
    vm->register_external("MIX", [said](int a, std::string_view b) {
      said("MIX " + std::to_string(a) + "," + std::string(b));
      return a + static_cast<int>(b.size());
    });
    vm->register_external("XIM", [said](std::string_view a, int b) {
      said("XIM " + std::string(a) + "," + std::to_string(b));
      return std::string(a).append(static_cast<std::size_t>(b), '!');
    });
    vm->register_external("BOTH", [said](bool a, bool b) {
      said(std::string("BOTH ") + (a ? "yes" : "no") + "," + (b ? "yes" : "no"));
      return a && b;
    });
    vm->register_external("KEEP", [said](std::string_view a, std::string_view b) {
      said("KEEP " + std::string(a) + "," + std::string(b));
    });
    vm->register_external("HALF", [said](float a, int b) {
      said("HALF " + std::to_string(std::bit_cast<int>(a)) + "," + std::to_string(b));
      return b;
    });
    vm->register_external("ADDF", [said](float a, float b) {
      said("ADDF " + std::to_string(std::bit_cast<int>(a)) + "," + std::to_string(std::bit_cast<int>(b)));
      return a + b;
    });
    vm->register_external("PICK", [said](std::shared_ptr<skarda_kit::VmRecord> a, int b) {
      said("PICK " + (a != nullptr ? a->name : std::string("none")) + "," + std::to_string(b));
      return b + (a != nullptr ? a->id : 0);
    });
    vm->register_external("ONE", [said](int a) {
      said("ONE " + std::to_string(a));
      return a + 1;
    });
    vm->register_external("FAILS", [said](std::string_view a, std::string_view) -> std::string {
      said("FAILS " + std::string(a));
      throw skarda::DaedalusVmException("external failed");
    });
    vm->register_external("OUTER", [said, machine = vm.get()](int a, int b) {
      const int inner = machine->call_function<int>(&machine->symbol("INNER"));
      said("OUTER " + std::to_string(a) + "," + std::to_string(b) + " inner " + std::to_string(inner));
      return a * 1000 + b * 100 + inner;
    });
    // Bound past the registration: it works the stack itself and knows nothing of arguments
    // handed over, and runs a script function one instruction at a time before it pops them.
    vm->set_external("RAW", [said](skarda::DaedalusVm& m) {
      auto& probe                                  = static_cast<ProbeVm&>(m);
      const skarda::DaedalusSymbol* inner_function = &probe.symbol("INNER");
      probe.push_call(inner_function);
      probe.jump(inner_function->address());
      while (probe.exec()) {
      }
      probe.pop_call();
      const int inner = m.pop_int();
      const int b     = m.pop_int();
      const int a     = m.pop_int();
      said("RAW " + std::to_string(a) + "," + std::to_string(b) + " inner " + std::to_string(inner));
      m.push_int(a + b + inner);
    });
    for (std::uint32_t i = 0; i < _setup.preloaded; ++i) vm->push_int(static_cast<std::int32_t>(i));
    for (std::uint32_t i = 0; i < _setup.held_texts; ++i) vm->push_string("held " + std::to_string(i));

    const skarda::DaedalusSymbol* main = &vm->symbol("MAIN");
    if (stepwise) {
      EXPECT_LT(vm->call_stepwise(main), 100000U);
    } else {
      vm->unsafe_call(main);
    }

    for (const char* name : {"N", "M"})
      lines.push_back(std::string(name) + " " + std::to_string(vm->symbol(name).get_int()));
    lines.push_back("F " + std::to_string(std::bit_cast<int>(vm->symbol("F").get_float())));
    for (const char* name : {"S", "T"})
      lines.push_back(std::string(name) + " " + vm->symbol(name).get_string());
    lines.push_back("record " + record->name);
    lines.push_back("stack " + std::to_string(vm->stack_count()) + " pc " + std::to_string(vm->pc()) +
                    " free strings " + std::to_string(vm->free_string_count()) + " calls " +
                    std::to_string(vm->call_stack().size()));
    const std::uint32_t first = _setup.preloaded + _setup.held_texts;
    for (std::uint32_t slot = first; slot < first + watched_slots && slot < vm->stack_size; ++slot)
      lines.push_back(vm->frame_text(slot));
    return lines;
  }

 private:
  static void declare(ScriptBuilder& s) {
    skarda_kit::declare_record_class(s);
    s.int_var("N");
    s.int_var("M");
    s.float_var("F");
    s.string_var("S");
    s.string_var("T");
    const ScriptBuilder::Parameters texts = {{"A", Type::STRING}, {"B", Type::STRING}};
    const ScriptBuilder::Parameters ints  = {{"A", Type::INT}, {"B", Type::INT}};
    s.external("JOIN", Type::STRING, texts);
    s.external("SUM", Type::INT, ints);
    s.external("MIX", Type::INT, {{"A", Type::INT}, {"B", Type::STRING}});
    s.external("XIM", Type::STRING, {{"A", Type::STRING}, {"B", Type::INT}});
    s.external("BOTH", Type::INT, ints);
    s.external("KEEP", Type::VOID, texts);
    s.external("HALF", Type::INT, {{"A", Type::FLOAT}, {"B", Type::INT}});
    s.external("ADDF", Type::FLOAT, {{"A", Type::FLOAT}, {"B", Type::FLOAT}});
    s.external("PICK", Type::INT, {{"A", Type::INSTANCE}, {"B", Type::INT}});
    s.external("ONE", Type::INT, {{"A", Type::INT}});
    s.external("FAILS", Type::STRING, texts);
    s.external("OUTER", Type::INT, ints);
    s.external("RAW", Type::INT, ints);
    s.function("MAIN");
    s.function("INNER", Type::INT);
  }

  Conditions _setup;
  ScriptBuilder _builder;
};

TEST(VmDirectArgs, TwoPushesAndACallEndAsTheirInstructionsOneByOne) {
  using A = ScriptAssembler;
  // Two pushes, the call, and its result stored (a text by MOVS, an int by MOVI, none dropped).
  const auto call = [](const char* first, const char* second, const char* external, const char* into) {
    const auto push = [](A& a, const char* what, std::uint32_t temporaries) {
      if (std::string(what) == "$TEMP")
        a.emit(Op::PUSHV, temporaries);
      else if (what[0] == '#')
        a.pushi(std::stoi(what + 1));
      else if (what[0] == '@')
        a.pushvi(what + 1);
      else
        a.pushv(what);
    };
    return [=](A& a, std::uint32_t temporaries) {
      push(a, first, temporaries);
      push(a, second, temporaries);
      a.be(external);
      const std::string target = into != nullptr ? into : "";
      if (into != nullptr)
        a.pushv(into).op(target == "S" || target == "T" || target == "C_REC.NAME" ? Op::MOVS
                         : target == "F"                                          ? Op::MOVF
                                                                                  : Op::MOVI);
    };
  };
  const struct {
    const char* label;
    const char* first;
    const char* second;
    const char* external;
    const char* into;
    Conditions setup;
  } rows[] = {
      {"two texts", "S", "T", "JOIN", "S", {}},
      {"one text twice", "S", "S", "JOIN", "T", {}},
      {"a text member through the instance", "C_REC.NAME", "T", "JOIN", "S", {}},
      {"a text member without instance", "C_REC.NAME", "T", "JOIN", "S", {.instance = false}},
      {"two immediates", "#3", "#4", "SUM", "M", {}},
      {"an int variable and a member", "N", "C_REC.ID", "SUM", "M", {}},
      {"an int member without instance", "#1", "C_REC.ID", "SUM", "M", {.instance = false}},
      {"an int and a text", "N", "T", "MIX", "M", {}},
      {"a text and an immediate", "S", "#2", "XIM", "T", {}},
      {"ints as truth values", "N", "#0", "BOTH", "M", {}},
      {"ints as truth values, both set", "#-1", "N", "BOTH", "M", {}},
      {"no result", "S", "T", "KEEP", nullptr, {}},
      {"a text where an int belongs", "S", "#1", "SUM", "M", {}},
      {"an int where a text belongs", "N", "T", "JOIN", "S", {}},
      {"an immediate where a text belongs", "#7", "T", "JOIN", "S", {}},
      {"a float where an int belongs", "F", "#1", "SUM", "M", {}},
      {"a float parameter", "F", "#1", "HALF", "M", {}},
      {"one parameter after two pushes", "#1", "#2", "ONE", "M", {}},
      {"two floats", "F", "F", "ADDF", "F", {}},
      {"a float and an immediate's bits", "F", "#1069547520", "ADDF", "F", {}},
      {"an int variable where a float belongs", "N", "F", "ADDF", "F", {}},
      {"an int member where a float belongs", "F", "C_REC.ID", "ADDF", "F", {}},
      {"a text where a float belongs", "F", "S", "ADDF", "F", {}},
      {"a float where a text belongs", "F", "T", "JOIN", "S", {}},
      {"an instance and an int", "@SELF", "#7", "PICK", "M", {}},
      {"an instance where an int belongs", "#1", "@SELF", "SUM", "M", {}},
      {"an instance that holds none", "@OTHER", "N", "PICK", "M", {}},
      {"the temporary strings named as an argument", "$TEMP", "T", "JOIN", "S", {}},
      {"a failing external", "S", "T", "FAILS", "S", {}},
      {"a native calling back into the machine", "#1", "#2", "OUTER", "M", {}},
      {"a raw native calling back into the machine", "#1", "#2", "RAW", "M", {}},
      {"two slots left", "S", "T", "JOIN", "S", {.preloaded = 2046}},
      {"one slot left", "S", "T", "JOIN", "S", {.preloaded = 2047}},
      {"a text result into a member", "S", "T", "JOIN", "C_REC.NAME", {}},
      {"a text result into a member without instance", "S", "T", "JOIN", "C_REC.NAME", {.instance = false}},
      {"a text result growing the temporary strings", "S", "T", "JOIN", "S", {.held_texts = 1}},
      {"a text result growing them again", "S", "T", "JOIN", "T", {.held_texts = 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Case c(call(row.first, row.second, row.external, row.into), row.setup);
    EXPECT_EQ(c.run(false), c.run(true));
  }
}

// The values handed over belong to one call only: a native that works the stack itself, called
// after a call that took them, still pops what lies there.
TEST(VmDirectArgs, ANativeAfterADirectCallPopsItsOwnArguments) {
  const Case c(
      [](ScriptAssembler& a, std::uint32_t) {
        a.pushv("S").pushv("T").be("JOIN").pushv("S").op(Op::MOVS);
        a.pushi(8).pushv("N").op(Op::ADD).pushi(9).be("RAW").pushv("M").op(Op::MOVI);
      },
      {});
  const auto fused = c.run(false);
  EXPECT_EQ(fused, c.run(true));
  ASSERT_GE(fused.size(), 4U);
  EXPECT_EQ(fused[0], "JOIN left,right");
  EXPECT_EQ(fused[1], "SUM 5,6");
  EXPECT_EQ(fused[2], "RAW 13,9 inner 56");
}
}  // namespace

// The temporary strings move when they grow: a text result must land in their new storage also
// in a slot that was handed out before they grew and is free again.
TEST(VmDirectArgs, TextResultsLandInTheTemporaryStringsAfterTheyGrew) {
  const Case c(
      [](ScriptAssembler& a, std::uint32_t) {
        a.pushv("S").pushv("T").be("JOIN").pushv("S").op(Op::MOVS);
        // The held text (slot 0, from before the growth) into T: its slot is free again.
        a.pushv("T").op(Op::MOVS);
        a.pushv("S").pushv("T").be("JOIN").pushv("S").op(Op::MOVS);
      },
      {.held_texts = 1});
  const auto fused = c.run(false);
  EXPECT_EQ(fused, c.run(true));
  ASSERT_GE(fused.size(), 7U);
  EXPECT_EQ(fused[5], "S left+right+held 0");
  EXPECT_EQ(fused[6], "T held 0");
}
