// Writes the first corpus of the virtual machine target: short programs over its fixed symbol
// table that reach arithmetic, stores, strings, instances, calls and externals. Every branch
// goes forward, as the target requires.
#include <skarda_kit/vm_fixture.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
using skarda::DaedalusOpcode;
using skarda_kit::ScriptAssembler;

// Names become symbol indices through a table that is loaded on the first call and kept for later
// ones. It has to be the table the target runs with, since the assembled code carries the bare
// index. An unknown name gives no value.
std::vector<std::byte> assemble(const ScriptAssembler& a) {
  static const skarda::DaedalusScript table = skarda_kit::load_script(skarda_kit::vm_fuzz_script({}));
  return a.assemble([](std::string_view name) -> std::optional<std::uint32_t> {
    const auto* sym = table.find_symbol_by_name(name);
    if (sym == nullptr) return std::nullopt;
    return sym->index();
  });
}

std::vector<ScriptAssembler> programs() {
  std::vector<ScriptAssembler> out;
  ScriptAssembler arith;
  arith.pushi(7)
      .pushi(3)
      .op(DaedalusOpcode::SUB)
      .pushi(0)
      .op(DaedalusOpcode::DIV)
      .pushv("I")
      .op(DaedalusOpcode::MOVI);
  arith.pushi(-1).pushvv("ARR", 3).op(DaedalusOpcode::ADDMOVI).pushi(1).pushv("K").op(DaedalusOpcode::MOVI);
  arith.op(DaedalusOpcode::RSR);
  out.push_back(arith);

  ScriptAssembler strings;
  // The text goes from SK to S[1] and from there to C_REC.NAME, source pushed first and target
  // last.
  strings.pushv("SK")
      .pushvv("S", 1)
      .op(DaedalusOpcode::MOVS)
      .pushvv("S", 1)
      .pushv("C_REC.NAME")
      .op(DaedalusOpcode::MOVS);
  strings.pushi(2).pushv("F").op(DaedalusOpcode::MOVF).pushv("C_REC.LEVEL").op(DaedalusOpcode::PLUS);
  strings.op(DaedalusOpcode::RSR);
  out.push_back(strings);

  ScriptAssembler calls;  // MAIN calls RECURSE, which the table places at 16
  // Three instructions of five bytes and a return of one fill bytes 0 to 15, so the next line
  // starts at 16, where the call goes. Anything added or removed here would move it.
  calls.pushi(1).pushv("S").emit(DaedalusOpcode::BL, 16).op(DaedalusOpcode::RSR);
  // Arguments come off the stack in reverse: S was pushed last and is stored in B first, then A
  // receives the 1.
  calls.pushv("RECURSE.B").op(DaedalusOpcode::MOVS).pushv("RECURSE.A").op(DaedalusOpcode::MOVI);
  calls.pushv("RECURSE.A").pushvv("RECURSE.L", 1).op(DaedalusOpcode::MOVI);
  calls.pushv("RECURSE.L").be("EXT").op(DaedalusOpcode::RSR);
  out.push_back(calls);

  ScriptAssembler instances;
  // gmovi picks the instance that C_REC members refer to, so the 4 goes into REC; after the later
  // gmovi the same member name means the one of OTHER.
  instances.gmovi("REC").pushi(4).pushv("C_REC.ID").op(DaedalusOpcode::MOVI).pushv("OTHER").pushv("SELF");
  instances.op(DaedalusOpcode::MOVVI).gmovi("OTHER").pushv("C_REC.ID").op(DaedalusOpcode::PLUS);
  // The pushed 0 makes bz jump to END, so MOVSS is stepped over when the program runs.
  instances.pushi(0).bz("END").op(DaedalusOpcode::MOVSS).label("END").be("EXT").op(DaedalusOpcode::RSR);
  out.push_back(instances);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  int n = 0;
  for (const auto& program : programs()) {
    const auto bytes = assemble(program);
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
