// Runs the input as x86 call-stub code over the engine image of a package script, with a few
// recording handlers registered; the code is also stored in emulated memory and run through the
// script's own entry, so CALLs reach the layer's handlers too.
#include "default_flags.h"
#include "game/compatibility/directmemory.h"

#include <Vantor/utility/log.h>
#include <game_kit/dmahostdouble.h>
#include <game_kit/packagescript.h>
#include <skarda/vm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The package script's bytes, written once: every input loads them into a machine of its own.
const std::vector<std::byte>& packageScript() {
  static const std::vector<std::byte> bytes = [] {
    skarda_kit::ScriptBuilder s;
    game_kit::addEnginePackages(s);
    s.int_var("ASMINT_CALLTARGET");
    return s.build();
  }();
  return bytes;
}

struct Machine {
  Machine() {
    vm  = std::make_unique<skarda::DaedalusVm>(skarda_kit::load_script(packageScript()),
                                              skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
    dma = std::make_unique<DirectMemory>(std::make_unique<game_kit::DmaHostDouble>(), *vm);
  }
  std::unique_ptr<skarda::DaedalusVm> vm;
  std::unique_ptr<DirectMemory> dma;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Call stubs are a few dozen bytes; 1 KB of code runs every path the interpreter has.
  FuzzFlags::defaults(argc, argv, 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
  Machine m;
  Cpu32& cpu     = m.dma->processor();
  uint64_t calls = 0;
  cpu.register_stdcall<int, int, int>(0x500000, [&](int a, int b) {
    // Wrapping, as the emulated machine's own sums do: the arguments are the input's.
    return int(uint32_t(++calls) + uint32_t(a) - uint32_t(b));
  });
  cpu.register_thiscall<void, std::string>(0x500010, [&](uint32_t, std::string t) { calls += t.size(); });
  cpu.register_cdecl<uint32_t>(0x500020, [&]() { return uint32_t(calls); });

  try {
    cpu.exec(0x7000, data, size);
  } catch (const skarda::DaedalusScriptError&) {
    // Script code that a handler runs may fail; in the game the script's error handler takes it.
  }
  if (cpu.stack.size() > size) std::abort();

  // The same bytes from emulated memory, through the script's entry.
  const uint32_t at = m.dma->memory().alloc(uint32_t(size > 0 ? size : 1));
  if (at != 0 && size > 0) {
    std::memcpy(m.dma->memory().derefv(at, uint32_t(size)), data, size);
    m.vm->unsafe_call(m.vm->find_symbol_by_name("CALL_ASMINT_INIT"));
    m.dma->memory().writeInt(uint32_t(m.vm->find_symbol_by_name("ASMINT_CALLTARGET")->get_int(0)),
                             int32_t(at));
    try {
      m.vm->unsafe_call(m.vm->find_symbol_by_name("CALL_ASMINT_CALLMYEXTERNAL"));
    } catch (const skarda::DaedalusScriptError&) {
      // A handler that runs script code (instance creation) may meet a script error; no handler
      // is installed here, so it arrives as it would at the game's lenient one.
    }
  }
  m.dma.reset();
  Vantor::Log::setOutputCallback(nullptr);
  return 0;
}
