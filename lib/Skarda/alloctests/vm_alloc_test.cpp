/*
 * Checks by counting that traffic on the value stack stays off the heap.
 */
#include "countingnew.h"

#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

// Every script value passes the value stack: moving ints, floats, instances and references
// through it must cost no heap allocation (instances are only reference-counted).
TEST(SkardaVmAllocations, PushAndPopAllocateNothing) {
  skarda_kit::ScriptBuilder s;
  s.int_var("I");
  s.float_var("F");
  s.function("MAIN");
  s.code().label("MAIN").op(skarda::DaedalusOpcode::RSR);
  auto vm       = skarda_kit::make_vm(s);
  auto* i       = &vm->symbol("I");
  auto* f       = &vm->symbol("F");
  auto instance = std::make_shared<skarda_kit::VmRecord>();
  i->set_int(3);
  f->set_float(0.5F);

  // Read only after the script, the VM and the shared instance are built, as those do allocate.
  const auto before = allocationCount();
  std::int64_t sum  = 0;
  for (int round = 0; round < 100; ++round) {
    for (int k = 0; k < 20; ++k) {
      vm->push_int(k);
      vm->push_float(1.5F);
      vm->push_instance(instance);
      vm->push_reference(i);
      vm->push_reference(f);
    }
    for (int k = 0; k < 20; ++k) {
      sum += static_cast<std::int64_t>(vm->pop_float());
      sum += vm->pop_int();
      sum += vm->pop_instance() == instance ? 1 : 0;
      sum += static_cast<std::int64_t>(vm->pop_float());
      sum += vm->pop_int();
      // The comma operator finishes the push before the pop starts.
      auto [sym, index, context] = (vm->push_reference(i), vm->pop_reference());
      sum += index + (sym == i ? 1 : 0) + (context == nullptr ? 1 : 0);
    }
  }
  EXPECT_EQ(allocationCount() - before, 0u);
  EXPECT_GT(sum, 0);
}
