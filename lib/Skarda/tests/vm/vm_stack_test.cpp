/*
 * Exercises the machine's operand stack and the pool of temporary strings behind it, mostly by
 * pushing and popping directly instead of running bytecode. Numbers and instances can be pushed as
 * immediate values, while strings go on the stack as references to pool slots. The tests pin down
 * the limits, the errors for wrong frames, how references find their instance, and what the
 * execution flags allow. The later ones follow pool slots from push to release, where a slot lost
 * or released twice would leak or mix up texts.
 */
#include <skarda/vm.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusVm;
using skarda::DaedalusVmException;
using skarda::LogLevel;
using skarda_kit::ProbeVm;
using skarda_kit::ScriptBuilder;
namespace Flag = skarda::DaedalusVmExecutionFlag;

// Declares one symbol for each kind of access the tests need, among them X with three elements and
// the constant K holding 7. MAIN is a bare RSR because the tests drive the stack from outside.
ScriptBuilder values_script() {
  ScriptBuilder s;
  s.int_var("I");
  s.int_var("X", 3);
  s.int_const("K", {7});
  s.float_var("F");
  s.string_var("S");
  skarda_kit::declare_record_class(s);
  s.function("MAIN");
  s.code().label("MAIN").op(skarda::DaedalusOpcode::RSR);
  return s;
}

// The record class is bound while the script is still a local object, before it is moved into the
// machine.
std::unique_ptr<ProbeVm> values_vm(std::uint8_t flags = 0) {
  auto script = values_script().load();
  skarda_kit::bind_record_class(script);
  return std::make_unique<ProbeVm>(std::move(script), flags);
}

// Catches only machine exceptions. Other error types, such as an illegal type access, pass
// through, so the tests check those with EXPECT_THROW.
template <typename F>
std::string vm_error(F&& f) {
  try {
    f();
  } catch (const DaedalusVmException& e) {
    return e.what();
  }
  return "no error";
}

TEST(VmStack, HoldsExactly2048Frames) {
  auto vm = values_vm();
  // Each frame holds its own position, so the top value is known to be 2047 when the stack is
  // full.
  for (std::uint32_t i = 0; i < DaedalusVm::stack_size; ++i) vm->push_int(static_cast<std::int32_t>(i));
  for (const auto& push : std::vector<std::function<void()>>{
           [&] { vm->push_int(1); }, [&] { vm->push_float(1); }, [&] { vm->push_instance(nullptr); },
           [&] { vm->push_reference(&vm->symbol("I")); }, [&] { vm->push_string("x"); }}) {
    EXPECT_EQ(vm_error(push), "stack overflow");
    EXPECT_EQ(vm->stack_count(), 2048U);
  }
  // The five rejected pushes neither replaced nor removed the top frame.
  EXPECT_EQ(vm->pop_int(), 2047);
}

TEST(VmStack, EmptyStack) {
  auto vm = values_vm();
  // Popping a number from an empty stack yields zero instead of an error, unlike the instance,
  // reference and string pops below.
  EXPECT_EQ(vm->pop_int(), 0);
  EXPECT_EQ(vm->pop_float(), 0.0F);
  EXPECT_EQ(vm_error([&] { (void)vm->pop_instance(); }), "popping instance from empty stack");
  EXPECT_EQ(vm_error([&] { (void)vm->pop_reference(); }), "popping reference from empty stack");
  // A string is popped through its reference, hence the wording about a reference.
  EXPECT_EQ(vm_error([&] { (void)vm->pop_string(); }), "popping reference from empty stack");
  EXPECT_EQ(vm_error([&] { (void)vm->top_is_reference(); }), "popping from empty stack");
  EXPECT_EQ(vm->stack_count(), 0U);
}

// A pop that meets the wrong kind of frame throws but still removes that frame. Code that catches
// the error must not pop it a second time.
TEST(VmStack, WrongFrameKindIsConsumed) {
  struct Case {
    const char* name;
    std::function<void(ProbeVm&)> push;
    std::function<void(ProbeVm&)> pop;
    const char* message;
  };
  const auto pop_int            = [](ProbeVm& vm) { (void)vm.pop_int(); };
  const auto pop_float          = [](ProbeVm& vm) { (void)vm.pop_float(); };
  const auto pop_instance       = [](ProbeVm& vm) { (void)vm.pop_instance(); };
  const auto pop_ref            = [](ProbeVm& vm) { (void)vm.pop_reference(); };
  const auto pop_string         = [](ProbeVm& vm) { (void)vm.pop_string(); };
  const auto int_               = [](ProbeVm& vm) { vm.push_int(1); };
  const auto float_             = [](ProbeVm& vm) { vm.push_float(1); };
  const auto inst               = [](ProbeVm& vm) { vm.push_instance(nullptr); };
  const char* no_int            = "tried to pop_int but frame does not contain a int.";
  const char* no_inst           = "tried to pop_instance but frame does not contain am instance.";
  const char* no_ref            = "tried to pop_reference but frame does not contain a reference.";
  // There is no case for an int read as a float, because that is allowed and reinterprets the
  // bits.
  const std::vector<Case> cases = {
      {"float as int", float_, pop_int, no_int},
      {"instance as int", inst, pop_int, no_int},
      {"instance as float", inst, pop_float, "tried to pop_float but frame does not contain a float."},
      {"int as instance", int_, pop_instance, no_inst},
      {"float as instance", float_, pop_instance, no_inst},
      {"int as reference", int_, pop_ref, no_ref},
      {"instance as reference", inst, pop_ref, no_ref},
      {"float as string", float_, pop_string, no_ref},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vm = values_vm();
    // A frame underneath the wrong one. The count of 1 afterwards proves that exactly one frame
    // was consumed.
    vm->push_int(99);
    c.push(*vm);
    EXPECT_EQ(vm_error([&] { c.pop(*vm); }), c.message);
    EXPECT_EQ(vm->stack_count(), 1U);
  }
}

TEST(VmStack, ValuesAndReferences) {
  auto vm = values_vm();
  // 1065353216 is 0x3F800000, the single-precision bit pattern of 1.0.
  vm->push_int(1065353216);
  EXPECT_EQ(vm->pop_float(), 1.0F);  // the bits, not the number

  vm->symbol("X").set_int(5, 2);
  vm->push_reference(&vm->symbol("X"), 2);
  EXPECT_TRUE(vm->top_is_reference());
  EXPECT_EQ(vm->pop_int(), 5);

  // The frame is a valid reference, so the error comes from reading a float symbol as an int. The
  // frame is consumed here too.
  vm->push_reference(&vm->symbol("F"));
  EXPECT_THROW((void)vm->pop_int(), skarda::DaedalusIllegalTypeAccess);
  EXPECT_EQ(vm->stack_count(), 0U);

  auto a = std::make_shared<skarda_kit::VmRecord>();
  auto b = std::make_shared<skarda_kit::VmRecord>();
  a->bind_to(vm->symbol("SELF").index());
  b->bind_to(vm->symbol("OTHER").index());
  a->id = 11;
  b->id = 22;
  // A member reference keeps the instance that was current when it was pushed. With a current at
  // the push and b at the pop, the value is a's 11, not b's 22.
  vm->unsafe_set_gi(a);
  vm->push_reference(&vm->symbol("C_REC.ID"));
  vm->unsafe_set_gi(b);
  EXPECT_EQ(vm->pop_int(), 11);

  vm->symbol("SELF").set_instance(a);
  vm->push_reference(&vm->symbol("SELF"));
  EXPECT_EQ(vm->pop_instance(), a);
}

TEST(VmStack, MemberWithoutInstance) {
  // The same six accesses, three reads and three writes, run with and without the flag. With it,
  // reads yield zero or an empty string and each access logs one error; without it, each throws
  // and logs nothing.
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    skarda_kit::LogCapture log;
    auto vm          = values_vm(allowed ? Flag::ALLOW_NULL_INSTANCE_ACCESS : Flag::NONE);
    auto* id         = &vm->symbol("C_REC.ID");
    auto* level      = &vm->symbol("C_REC.LEVEL");
    auto* name       = &vm->symbol("C_REC.NAME");
    const auto reads = std::vector<std::function<void()>>{
        [&] {
          vm->push_reference(id);
          EXPECT_EQ(vm->pop_int(), 0);
        },
        [&] {
          vm->push_reference(level);
          EXPECT_EQ(vm->pop_float(), 0.0F);
        },
        [&] {
          vm->push_reference(name);
          EXPECT_EQ(vm->pop_string(), "");
        },
        [&] { vm->set_int(nullptr, id, 0, 1); },
        [&] { vm->set_float(nullptr, level, 0, 1); },
        [&] { vm->set_string(nullptr, name, 0, "x"); },
    };
    for (const auto& access : reads) {
      if (allowed) {
        access();
      } else {
        EXPECT_THROW(access(), skarda::DaedalusNoContextError);
      }
    }
    EXPECT_EQ(vm->stack_count(), 0U);
    const auto errors = log.texts(LogLevel::ERROR, "DaedalusVm");
    if (allowed) {
      // An assertion that stops the test, since the next lines index into the vector.
      ASSERT_EQ(errors.size(), 6U);
      EXPECT_EQ(errors[0], "Accessing member \"C_REC.ID\" without an instance set");
      EXPECT_EQ(errors[5], "Accessing member \"C_REC.NAME\" without an instance set");
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST(VmStack, ConstWritesNeedTheFlag) {
  for (const std::uint8_t flags : {Flag::NONE, Flag::IGNORE_CONST_SPECIFIER}) {
    auto vm = values_vm(flags);
    auto* k = &vm->symbol("K");
    if (flags == Flag::NONE) {
      // The rejected write must leave the constant at 7.
      EXPECT_THROW(vm->set_int(nullptr, k, 0, 1), skarda::DaedalusIllegalConstAccess);
      EXPECT_EQ(k->get_int(), 7);
    } else {
      vm->set_int(nullptr, k, 0, 1);
      EXPECT_EQ(k->get_int(), 1);
    }
  }
}

TEST(VmTemporaryStrings, SlotsAreTakenInTheirOrder) {
  auto vm    = values_vm();
  auto* pool = vm->temporary_strings();
  std::vector<std::pair<std::uint16_t, std::uint32_t>> seen;  // slot, pool size
  for (const char* text : {"a", "b", "c", "d"}) {
    vm->push_string(text);
    seen.emplace_back(vm->frame(vm->stack_count() - 1).index, pool->count());
  }
  // "a" takes slot 0 of a pool of one. "b" finds none free, so the pool grows to 3 and the highest
  // new slot, 2, is used; "c" takes the remaining slot 1 without growth. "d" grows the pool to 9
  // and takes slot 8.
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0, 1}, {2, 3}, {1, 3}, {8, 9}}));
  EXPECT_EQ(vm->pop_string(), "d");
  EXPECT_EQ(vm->pop_string(), "c");

  auto fresh = values_vm();
  // Each pop releases its slot before the next push, so slot 0 is reused 100 times and the pool
  // never grows.
  for (int i = 0; i < 100; ++i) {
    fresh->push_string("again");
    EXPECT_EQ(fresh->frame(0).index, 0);
    EXPECT_EQ(fresh->pop_string(), "again");
  }
  EXPECT_EQ(fresh->temporary_strings()->count(), 1U);
}

TEST(VmTemporaryStrings, ManyLiveStringsKeepTheirOwnText) {
  auto vm = values_vm();
  // 700 live strings need slot numbers beyond 255. If an index were cut to 8 bits, slot 256 would
  // read the text of slot 0.
  for (int i = 0; i < 700; ++i) vm->push_string("text " + std::to_string(i));
  for (int i = 699; i >= 0; --i) EXPECT_EQ(vm->pop_string(), "text " + std::to_string(i));
}

TEST(VmTemporaryStrings, OverflowAndExhaustionLeaveNoSlotBehind) {
  auto vm = values_vm();
  for (std::uint32_t i = 0; i < DaedalusVm::stack_size; ++i) vm->push_int(0);
  const std::size_t free_before = vm->free_string_count();
  EXPECT_EQ(vm_error([&] { vm->push_string("x"); }), "stack overflow");
  // The push needs both a slot and a frame. When the frame is refused, the slot must be free
  // again, or every overflow would leak one.
  EXPECT_EQ(vm->free_string_count(), free_before);

  auto pool = values_vm();
  // Takes slots without pushing frames, because the stack would overflow at 2048 long before the
  // pool is exhausted.
  for (std::uint32_t i = 0; i < DaedalusVm::max_temporary_strings; ++i) (void)pool->get_free_string();
  EXPECT_EQ(pool->temporary_strings()->count(), 65536U);
  EXPECT_THROW((void)pool->get_free_string(), DaedalusVmException);
  EXPECT_EQ(pool->temporary_strings()->count(), 65536U);
  // With all others taken, the released slot is the only one the next request can return.
  pool->mark_free_string(65535);
  EXPECT_EQ(pool->get_free_string(), 65535U);
}

TEST(VmTemporaryStrings, DroppedFramesGiveTheirSlotsBack) {
  ScriptBuilder s = values_script();
  s.function("VOIDF", DaedalusDataType::VOID, {{"A", DaedalusDataType::STRING}}, "MAIN");
  s.function("TEXTF", DaedalusDataType::STRING, {}, "MAIN");
  auto vm = skarda_kit::make_vm(s);

  vm->push_string("argument");
  vm->push_call(&vm->symbol("VOIDF"));
  vm->push_string("left over");
  // Leaving a void function drops all its frames, the argument pushed before the call included,
  // and both strings return their slots.
  vm->pop_call();
  EXPECT_EQ(vm->stack_count(), 0U);
  EXPECT_EQ(vm->free_string_count(), vm->temporary_strings()->count());

  vm->push_call(&vm->symbol("TEXTF"));
  for (const char* text : {"one", "two", "result"}) vm->push_string(text);
  // A function with a return value keeps only the top frame. "one" and "two" are dropped, so
  // exactly one slot, that of "result", stays in use.
  vm->pop_call();
  ASSERT_EQ(vm->stack_count(), 1U);
  EXPECT_EQ(vm->free_string_count() + 1, vm->temporary_strings()->count());
  vm->push_string("new");  // must not take the slot the result still holds
  EXPECT_EQ(vm->pop_string(), "new");
  EXPECT_EQ(vm->pop_string(), "result");
  EXPECT_EQ(vm->free_string_count(), vm->temporary_strings()->count());
}
}  // namespace

namespace {
TEST(VmTemporaryStrings, ForgedReferencesFreeNothing) {
  // Bytecode may push the temporary-strings symbol itself (its index follows the script's own).
  auto vm = values_vm();
  // Popping such a reference must not release the slot it names. Slot 0 was never handed out, so
  // releasing it would list it as free twice, and slot 7 lies outside the pool of one.
  for (const std::uint16_t slot : {0, 0, 7}) {
    vm->push_reference(vm->temporary_strings(), static_cast<std::uint8_t>(slot));
    (void)vm->pop_reference();
  }
  EXPECT_EQ(vm->free_string_count(), 1U);
  // Two live strings would share a slot, and "first" would read as "second", if slot 0 were listed
  // twice.
  vm->push_string("first");
  vm->push_string("second");
  EXPECT_EQ(vm->pop_string(), "second");
  EXPECT_EQ(vm->pop_string(), "first");
}
}  // namespace
