// Writes the input into the engine image as a package script would (views, text-line list nodes,
// the game object, the parser mirror and script-variable slots), then runs the layer's frame
// tick; the same bytes are also the tail of the package script's bytecode, which the loop
// analysis walks when the layer is made.
#include "default_flags.h"
#include "game/compatibility/directmemory.h"

#include <Vantor/utility/log.h>
#include <game_kit/dmahostdouble.h>
#include <game_kit/packagescript.h>
#include <skarda/vm.h>

#include <algorithm>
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

// The package script's bytes, written once, and where in them its code begins: a compiled script
// ends with the code's size and the code.
struct Packages {
  std::vector<std::byte> bytes;
  size_t codeSizeAt = 0;
  uint32_t codeSize = 0;
};

const Packages& packages() {
  static const Packages p = [] {
    skarda_kit::ScriptBuilder s;
    game_kit::addEnginePackages(s);
    s.int_var("PAD");
    Packages out;
    out.bytes      = s.build();
    out.codeSize   = skarda_kit::load_script(out.bytes).size();
    out.codeSizeAt = out.bytes.size() - out.codeSize - 4;
    return out;
  }();
  return p;
}

// The package script with the input's bytes after its code, up to 4 KB of them: the loop analysis
// walks them at construction, after the packages' own code.
std::vector<std::byte> withCode(const uint8_t* data, size_t size) {
  const Packages& p = packages();
  const size_t n    = std::min<size_t>(size, 4096);
  std::vector<std::byte> bytes(p.bytes);
  const uint32_t total = p.codeSize + uint32_t(n);
  for (size_t i = 0; i < 4; ++i) bytes[p.codeSizeAt + i] = std::byte(total >> (8 * i));
  const auto* code = reinterpret_cast<const std::byte*>(data);
  bytes.insert(bytes.end(), code, code + n);
  return bytes;
}

// The input's records written into the engine image, then the layer's frame tick.
void writeImage(DirectMemory& dma, const uint8_t* data, size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The records take 384 bytes; the code costs the machine a decode per byte, and past 1 KB of it no
  // walk of the loop analysis is new.
  FuzzFlags::defaults(argc, argv, 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
  // One machine serves both uses of the bytes. Code the loop analysis refuses leaves the image to
  // a machine over the packages alone.
  const auto machine = [](const std::vector<std::byte>& script) {
    return std::make_unique<skarda::DaedalusVm>(skarda_kit::load_script(script),
                                                skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
  };
  std::unique_ptr<skarda::DaedalusVm> vm;
  std::unique_ptr<DirectMemory> dma;
  try {
    vm  = machine(withCode(data, size));
    dma = std::make_unique<DirectMemory>(std::make_unique<game_kit::DmaHostDouble>(), *vm);
  } catch (const skarda::DaedalusScriptError&) {
    vm  = machine(packages().bytes);
    dma = std::make_unique<DirectMemory>(std::make_unique<game_kit::DmaHostDouble>(), *vm);
  }
  writeImage(*dma, data, size);
  dma.reset();
  Vantor::Log::setOutputCallback(nullptr);
  return 0;
}
