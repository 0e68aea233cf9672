// Writes the input into the engine image as a package script would (views, text-line list nodes,
// the game object, the parser mirror and script-variable slots), then runs the layer's frame
// tick; the same bytes are also taken as the bytecode of a package script, whose loop analysis
// runs at construction.
#include "quiet_console.h"
#include "game/compatibility/directmemory.h"

#include <Vantor/utility/log.h>
#include <game_kit/dmahostdouble.h>
#include <game_kit/packagescript.h>
#include <skarda/vm.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t word(const uint8_t* d, size_t n, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(at + i < n ? d[at + i] : 0) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzConsole::quiet(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
  {
    // The package script's bytes are written once; every input loads them into a machine of its own.
    static const std::vector<std::byte> packages = [] {
      skarda_kit::ScriptBuilder s;
      game_kit::addEnginePackages(s);
      s.int_var("PAD");
      return s.build();
    }();
    skarda::DaedalusVm vm(skarda_kit::load_script(packages), skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
    DirectMemory dma(std::make_unique<game_kit::DmaHostDouble>(), vm);
    Mem32& mem            = dma.memory();
    const uint32_t game   = uint32_t(mem.readInt(0xAB0884));
    const uint32_t screen = uint32_t(mem.readInt(game + offsetof(Compatibility::oGame, ARRAY_VIEW)));
    // Small blocks the input's pointers can name by number.
    uint32_t blocks[8];
    for (uint32_t& b : blocks) b = mem.alloc(64);
    // Each record: a target (by number), an offset and a value; values below 16 name a block.
    for (size_t at = 0; at + 6 <= size && at < 64 * 6; at += 6) {
      const uint8_t target = data[at] % 6;
      const uint8_t offset = data[at + 1];
      uint32_t value       = word(data, size, at + 2);
      if (value < 16) value = value < 8 ? blocks[value] : blocks[value - 8] + 8;
      uint32_t base = 0;
      switch (target) {
        case 0:
          base = screen;
          break;
        case 1:
          base = game;
          break;
        case 2:
          base = blocks[offset % 8];
          break;
        case 3:
          base = 0xAB40C0;
          break;
        case 4:
          base = dma.variablesBase();
          break;
        default:
          base = screen + offsetof(Compatibility::zCView, TEXTLINES_NEXT) - (offset & ~3u);
          break;
      }
      try {
        mem.writeInt(base + (offset & ~3u), int32_t(value));
      } catch (const skarda::DaedalusScriptError&) {
        // A parser-stack write that asks for a jump outside a running script.
      }
    }
    dma.tick(16);
  }
  {
    // The input as code: the loop analysis walks it once.
    skarda_kit::ScriptBuilder s;
    std::vector<uint8_t> code(data, data + std::min<size_t>(size, 4096));
    for (uint8_t b : code) s.code().raw({b});
    game_kit::addEnginePackages(s);
    try {
      skarda::DaedalusVm vm(s.load(), skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
      DirectMemory dma(std::make_unique<game_kit::DmaHostDouble>(), vm);
    } catch (const skarda::DaedalusScriptError&) {
      // Bytecode the loader refuses.
    }
  }
  Vantor::Log::setOutputCallback(nullptr);
  return 0;
}
