// Writes the first corpus of fuzz_cpu32_exec: call stubs as the packages assemble them, into a
// recording handler, into the layer's own handlers and into nothing.
#include "seedfolder.h"

#include <game_kit/x86code.h>

#include <filesystem>
#include <fstream>

namespace {
void save(const std::filesystem::path& dir, const char* name, const game_kit::X86Code& c) {
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;
  // The target runs its input at 0x7000.
  game_kit::X86Code stdcall(0x7000);
  stdcall.push(5).push(7).call(0x500000).movMemEax(0x832A34).ret();
  save(dir, "stdcall", stdcall);
  game_kit::X86Code thiscall(0x7000);
  thiscall.movEcxMem(0xAB0884).push(0xAB40C0).call(0x500010).addEsp(4).ret();
  save(dir, "thiscall", thiscall);
  game_kit::X86Code engine(0x7000);
  engine.movEcx(0xAB40C0)
      .push(0x1000)
      .push(3)
      .call(0x792FA0)
      .pushEax()
      .call(0x505280)
      .movEaxMem(0x401000)
      .ret();
  save(dir, "engine", engine);
  game_kit::X86Code loose(0x7000);
  loose.put({0x51, 0x8B, 0xC1, 0x0F, 0x94, 0x05}).call(1).call(0x123456).put({0x00, 0x00});
  save(dir, "unimplemented", loose);
  return 0;
}
