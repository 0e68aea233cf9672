/*
 * Checks how the VM ties native records to script instances: by running an initialiser, by
 * attaching a record without running code, and by building an opaque record for a script class.
 * ItemScript assembles a small program around one item instance and hooks in an external that
 * notes what the machine held while the initialiser ran. The tests compare those notes with the
 * state before and after the call: the current instance, SELF, the value stack and the call stack.
 * Expected failures go through vm_error, which turns the exception into text to compare.
 */
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/script_opaque.h>
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::DaedalusVmException;
using skarda::IItem;
using skarda::INpc;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
// The index a native record reports while no symbol is attached to it; the failure test uses it to
// show that a refused record was not touched.
constexpr std::uint32_t unbound = 0xFFFFFFFF;

// Turns a DaedalusVmException into its message; another exception type passes through and fails
// the test. A call that does not throw yields "no error", which matches none of the expected
// messages, so a missing failure shows up as a plain string mismatch.
template <typename F>
std::string vm_error(F&& f) {
  try {
    f();
  } catch (const DaedalusVmException& e) {
    return e.what();
  }
  return "no error";
}

/// Item instance IT_SWORD (through the prototype P_ITEM) whose initialiser stores 7 in ID,
/// records SELF and the current instance in an external, and makes SELF another record.
struct ItemScript {
  std::unique_ptr<ProbeVm> vm;
  std::shared_ptr<skarda::DaedalusInstance> self_seen, current_seen;

  // The order matters: symbols, then code, then load, then class binding, and last the VM, which
  // takes the script by move. The more callback runs before code is emitted and after FN is
  // declared, so extra symbols can use FN's label as their code.
  explicit ItemScript(bool with_self = true, const std::function<void(ScriptBuilder&)>& more = {}) {
    ScriptBuilder s;
    skarda_kit::declare_game_classes(s);
    if (with_self) s.instance("SELF", "C_NPC", "SELF_CODE", false);
    s.instance("OTHER_NPC", "C_NPC", "SELF_CODE", false);
    s.prototype("P_ITEM", "C_ITEM");
    s.instance("IT_SWORD", "P_ITEM");
    s.instance("BAD_NPC", "C_NPC");
    s.external("PEEK");
    s.function("FN");
    if (more) more(s);
    auto& a = s.code();
    a.label("SELF_CODE").op(DaedalusOpcode::RSR);
    a.label("P_ITEM").op(DaedalusOpcode::RSR);
    // MOVI takes the target from the top of the stack and the value from below it, hence 7 before
    // C_ITEM.ID. PEEK must come before the assignment to SELF that follows, or it would no longer
    // find the item there.
    a.label("IT_SWORD").pushi(7).pushv("C_ITEM.ID").op(DaedalusOpcode::MOVI).be("PEEK");
    if (with_self) a.pushvi("OTHER_NPC").pushvi("SELF").op(DaedalusOpcode::MOVVI);
    a.op(DaedalusOpcode::RSR);
    // The top of the stack is the left operand, so 0 followed by 1 computes 1 / 0 and the
    // initialiser fails before its RSR.
    a.label("BAD_NPC").pushi(0).pushi(1).op(DaedalusOpcode::DIV).op(DaedalusOpcode::RSR);
    a.label("FN").op(DaedalusOpcode::RSR);
    auto script = s.load();
    skarda_kit::bind_game_classes(script);
    vm = std::make_unique<ProbeVm>(std::move(script));
    // The callback holds this, so the object must stay where it was built for as long as the VM
    // can run PEEK. The null test covers scripts built without SELF, where self_seen stays empty.
    vm->set_external("PEEK", [this](skarda::DaedalusVm& m) {
      current_seen = m.unsafe_get_gi();
      if (m.global_self() != nullptr) self_seen = m.global_self()->get_instance();
    });
  }
};

TEST(VmInstances, InitialiserFillsTheRecordAndRestoresState) {
  for (bool with_self : {true, false}) {
    SCOPED_TRACE(with_self ? "with SELF" : "without SELF");
    ItemScript t(with_self);
    // An INpc is put in both places first, so a restored value can be told apart from the item and
    // from an empty pointer.
    auto before = std::make_shared<INpc>();
    t.vm->unsafe_set_gi(before);
    if (with_self) t.vm->global_self()->set_instance(before);

    auto item = std::make_shared<IItem>();
    t.vm->init_instance(item, &t.vm->symbol("IT_SWORD"));
    EXPECT_EQ(item->id, 7);
    EXPECT_EQ(item->symbol_index(), t.vm->symbol("IT_SWORD").index());
    EXPECT_EQ(item->instance_type(), &typeid(IItem));
    EXPECT_EQ(t.vm->symbol("IT_SWORD").get_instance(), item);
    EXPECT_EQ(t.current_seen, item);
    EXPECT_EQ(t.vm->unsafe_get_gi(), before);
    if (with_self) {
      EXPECT_EQ(t.self_seen, item);
      EXPECT_EQ(t.vm->global_self()->get_instance(), before);  // although the initialiser assigned it
    }
    EXPECT_EQ(t.vm->stack_count(), 0U);
    EXPECT_TRUE(t.vm->call_stack().empty());
  }
}

TEST(VmInstances, AllocateRunsNoCode) {
  ItemScript t;
  auto item = std::make_shared<IItem>();
  item->id  = 3;
  // Running the initialiser would turn the 3 into 7 and fill current_seen through PEEK; attaching
  // alone must do neither.
  t.vm->allocate_instance(item, &t.vm->symbol("IT_SWORD"));
  EXPECT_EQ(item->id, 3);
  EXPECT_EQ(t.current_seen, nullptr);
  EXPECT_EQ(t.vm->symbol("IT_SWORD").get_instance(), item);
  EXPECT_EQ(item->instance_type(), &typeid(IItem));
}

TEST(VmInstances, FailuresChangeNothing) {
  const std::string tail_parent = ": parent class not found (did you try to initialize $INSTANCE_HELP?)";
  const std::string tail_class =
      ": parent class is not registered or is registered to a different instance class";
  ItemScript t(true, [](ScriptBuilder& s) {
    s.instance("ORPHAN", "C_ITEM", "FN");
    s.record("ORPHAN").parent_name.clear();
    // The parent is given by number instead of by name, and 9999 resolves to no symbol.
    s.record("ORPHAN").parent_index = 9999;
    s.prototype("LOOP_A", "C_ITEM", "FN");
    s.prototype("LOOP_B", "LOOP_A", "FN");
    // LOOP_B does not exist yet when LOOP_A is declared, so the cycle between the two is closed
    // afterwards. The search for LOOPED's class has to give up on it instead of going round for
    // ever.
    s.record("LOOP_A").parent_name = "LOOP_B";
    s.instance("LOOPED", "LOOP_B", "FN");
    s.instance("NO_PARENT", "C_ITEM", "FN");
    s.record("NO_PARENT").parent_name.clear();
    s.record("NO_PARENT").parent_word = 0xFFFFFFFF;
  });
  struct Case {
    const char* symbol;  // null: no symbol
    std::string message;
  };
  const std::vector<Case> cases = {
      {nullptr, "Cannot init instance: not found"},         {"FN", "Cannot init FN: not an instance"},
      {"C_ITEM", "Cannot init C_ITEM: not an instance"},    {"ORPHAN", "Cannot init ORPHAN" + tail_parent},
      {"NO_PARENT", "Cannot init NO_PARENT" + tail_parent}, {"LOOPED", "Cannot init LOOPED" + tail_parent},
      {"IT_SWORD", "Cannot init IT_SWORD" + tail_class},  // an INpc for an item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol != nullptr ? c.symbol : "null");
    skarda::DaedalusSymbol* sym = c.symbol != nullptr ? &t.vm->symbol(c.symbol) : nullptr;
    auto previous               = std::make_shared<IItem>();
    // Instances hold a record beforehand, so a failed call that cleared or replaced it would be
    // noticed. FN and C_ITEM have other types and skip this.
    if (sym != nullptr && sym->type() == DaedalusDataType::INSTANCE) sym->set_instance(previous);
    // Round 0 allocates and round 1 initialises; both must refuse with the same text. Each round
    // gets a fresh INpc, so a change made in one cannot be mistaken for the other's.
    for (int init = 0; init < 2; ++init) {
      auto npc = std::make_shared<INpc>();
      EXPECT_EQ(vm_error([&] {
                  if (init != 0) {
                    t.vm->init_instance(npc, sym);
                  } else {
                    t.vm->allocate_instance(npc, sym);
                  }
                }),
                c.message);
      EXPECT_EQ(npc->symbol_index(), unbound);
      EXPECT_EQ(npc->instance_type(), nullptr);
      if (sym != nullptr && sym->type() == DaedalusDataType::INSTANCE) {
        EXPECT_EQ(sym->get_instance(), previous);
      }
    }
    EXPECT_EQ(t.current_seen, nullptr);
  }
}

TEST(VmInstances, FailingInitialiserRestoresTheMachine) {
  ItemScript t;
  auto before = std::make_shared<INpc>();
  t.vm->unsafe_set_gi(before);
  t.vm->global_self()->set_instance(before);
  t.vm->push_int(5);  // the program's own value stays
  auto npc = std::make_shared<INpc>();
  EXPECT_EQ(vm_error([&] { t.vm->init_instance(npc, &t.vm->symbol("BAD_NPC")); }), "vm: division by zero");
  EXPECT_EQ(t.vm->symbol("BAD_NPC").get_instance(), npc);  // stays attached
  EXPECT_EQ(t.vm->unsafe_get_gi(), before);
  EXPECT_EQ(t.vm->global_self()->get_instance(), before);
  EXPECT_TRUE(t.vm->call_stack().empty());
  // A count of one shows that the operands of the failed division are gone while the 5 below them
  // was kept.
  ASSERT_EQ(t.vm->stack_count(), 1U);
  EXPECT_EQ(t.vm->pop_int(), 5);
}

TEST(VmInstances, OpaqueInstances) {
  ScriptBuilder s;
  skarda_kit::declare_game_classes(s);
  s.instance("SVM_1", "C_SVM");
  s.instance("NPC_1", "C_NPC");
  s.string_const("HELLO", {"hello"});
  auto& a = s.code();
  a.label("SVM_1").pushi(12).pushv("C_SVM.X").op(DaedalusOpcode::MOVI);
  a.pushv("HELLO").pushv("C_SVM.S").op(DaedalusOpcode::MOVS).op(DaedalusOpcode::RSR);
  a.label("NPC_1").op(DaedalusOpcode::RSR);
  auto script = s.load();
  skarda_kit::bind_game_classes(script);
  ProbeVm vm(std::move(script));

  auto record = vm.init_opaque_instance(&vm.symbol("SVM_1"));
  ASSERT_NE(record, nullptr);
  // X and S are members of C_SVM, so the record to read from is passed along with the element
  // index 0.
  EXPECT_EQ(vm.symbol("C_SVM.X").get_int(0, record.get()), 12);
  EXPECT_EQ(vm.symbol("C_SVM.S").get_string(0, record.get()), "hello");
  EXPECT_EQ(vm.symbol("SVM_1").get_instance(), record);
  EXPECT_EQ(record->instance_type(), &typeid(skarda::DaedalusOpaqueInstance));

  // C_NPC is bound to INpc, as the BAD_NPC test relies on, so an opaque record cannot take its
  // place even though NPC_1 has runnable code.
  EXPECT_EQ(vm_error([&] { static_cast<void>(vm.init_opaque_instance(&vm.symbol("NPC_1"))); }),
            "Cannot init NPC_1: parent class is not registered or is registered to a different instance "
            "class");
  EXPECT_EQ(vm_error([&] { static_cast<void>(vm.init_opaque_instance(&vm.symbol("C_SVM"))); }),
            "Cannot init C_SVM: not an instance");
  EXPECT_EQ(vm_error([&] { static_cast<void>(vm.init_opaque_instance(nullptr)); }),
            "Cannot init instance: not found");
}
}  // namespace
