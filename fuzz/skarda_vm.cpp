// Runs raw bytecode against a fixed symbol table (made by the fixture kit) with the lenient
// handler installed, as the game runs its scripts. No script error may leave the machine, the
// call stack must be empty afterwards, and a crash, a sanitizer report or a hang is a finding.
#include <skarda/addon/npc.h>
#include <skarda/logger.h>
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
using namespace skarda;

void check(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(ok) check(ok, __LINE__)

constexpr std::size_t max_code = 4096;
constexpr int max_calls        = 4;

/// Code a correct machine might loop on for ever. Jumps may land inside an instruction, so every
/// byte offset counts as the start of one: no branch may go back (or stay), and only a few calls
/// are allowed, which bounds how often the forward-only code can run.
bool may_loop(const std::uint8_t* data, std::size_t size) {
  int calls = 0;
  for (std::size_t at = 0; at < size; ++at) {
    const std::uint8_t op = data[at];
    if (op != 61 && op != 75 && op != 76) continue;
    if (op == 61 && ++calls > max_calls) return true;
    if (at + 5 > size) return true;  // a cut operand decodes as address 0
    std::uint32_t target;
    std::memcpy(&target, data + at + 1, 4);
    if (target <= at) return true;
  }
  return false;
}

int wrapping_add(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

struct Quiet {
  Quiet() {
    Logger::set(LogLevel::TRACE, [](LogLevel, const char*, const char*) {});
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Quiet quiet;
  if (size > max_code || may_loop(data, size)) return -1;

  auto script = skarda_kit::load_script(skarda_kit::vm_fuzz_script({data, size}));
  skarda_kit::bind_record_class(script);
  skarda_kit::bind_game_classes(script);
  auto vm = std::make_unique<skarda_kit::ProbeVm>(std::move(script),
                                                  DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
  vm->register_exception_handler(lenient_vm_exception_handler);
  // The natives wrap as the machine's own arithmetic does: the values come from fuzzed code.
  vm->set_external("EXT", [](DaedalusVm& m) { m.push_int(wrapping_add(m.pop_int(), 1)); });
  vm->register_external("ext3", [](int a, std::string_view b, std::shared_ptr<INpc> c) {
    return wrapping_add(a, static_cast<int>(b.size()) + (c != nullptr ? 1 : 0));
  });
  vm->register_default_external([](std::string_view) {});
  vm->override_function("typed", [](int a) { return wrapping_add(a, a); });
  vm->override_function("naked", [](DaedalusVm&) { return DaedalusNakedCall{}; });
  auto npc = std::make_shared<INpc>();
  vm->symbol("OTHER").set_instance(npc);

  auto self = std::make_shared<skarda_kit::VmRecord>();
  self->bind_to(vm->symbol("SELF").index());
  vm->symbol("SELF").set_instance(self);
  vm->symbol("VICTIM").set_instance(std::make_shared<skarda_kit::VmTransientRecord>());
  auto rec = std::make_shared<skarda_kit::VmRecord>();
  rec->bind_to(vm->symbol("REC").index());
  vm->symbol("REC").set_instance(rec);
  vm->unsafe_set_gi(self);

  DaedalusSymbol* recurse = &vm->symbol("RECURSE");
  recurse->set_local_variables_enable(true);

  const bool runnable = size > 0;
  try {
    vm->call("MAIN");
    CHECK(runnable);
  } catch (const DaedalusScriptError&) {
    CHECK(!runnable);  // only the jump into empty code may fail
    return 0;
  }
  CHECK(vm->call_stack().empty());

  // RECURSE entered while it is already running, so its locals are saved and restored around
  // the fuzzed code.
  if (size > 16) {
    vm->push_int(3);
    vm->push_string("outer");
    vm->push_call(recurse);
    vm->push_int(4);
    vm->push_string("inner");
    try {
      vm->unsafe_call(recurse);
      vm->pop_call();
      CHECK(vm->call_stack().empty());
    } catch (const DaedalusScriptError&) {
      // Closing a frame runs outside any instruction, so what the code did to the saved locals
      // may surface here, as it would to the program.
    }
  }
  CHECK(vm->free_string_count() <= vm->temporary_strings()->count());
  vm->print_stack_trace();
  return 0;
}
