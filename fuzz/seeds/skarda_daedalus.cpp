// Writes the first corpus of the compiled-script target: scripts with every symbol kind, cut
// string constants, opaque classes and every opcode form.
#include <skarda_kit/script_builder.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda_kit::ScriptBuilder;

// Symbols are declared first and the code comes last, because the labels and operands of the code
// refer to those symbols by name. LOOP and END are the exceptions: they are plain jump labels with
// no symbol behind them.
ScriptBuilder every_kind() {
  ScriptBuilder s;
  s.class_("C_NPC", 40);
  s.member("C_NPC", "ID", DaedalusDataType::INT, 1, 0);
  s.member("C_NPC", "NAME", DaedalusDataType::STRING, 2, 8);
  s.member("C_NPC", "SPEED", DaedalusDataType::FLOAT, 3, 4);
  s.prototype("PC_DEFAULT", "C_NPC");
  s.instance("PC_HERO", "PC_DEFAULT");
  s.instance("LATER", "C_NPC", "PC_HERO", false);
  s.int_const("MAX", {1, 2, 3});
  s.float_const("PI", {3.14F});
  // The doubled backslash is C++ escaping: the first constant is the four characters a, backslash,
  // n, b and holds no line break.
  s.string_const("HELLO", {"a\\nb", "c\\td"});
  s.string_var("TEXT", 2);
  s.function("MAIN", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}});
  s.local("MAIN", "TMP", DaedalusDataType::INT, 2);
  s.external("PRINT", DaedalusDataType::VOID, {{"S", DaedalusDataType::STRING}}, -7);
  s.function_var("CALLBACK", 2);
  s.int_var(ScriptBuilder::generated("GEN"));
  s.nameless(DaedalusDataType::FLOAT, 1);
  auto& a = s.code();
  a.label("PC_DEFAULT").op(DaedalusOpcode::RSR);
  // PC_HERO calls the code of its prototype before it returns, so the label of PC_DEFAULT is used
  // both as a symbol's code and as a call target.
  a.label("PC_HERO").bl("PC_DEFAULT").op(DaedalusOpcode::RSR);
  a.label("MAIN").pushv("MAIN.A").pushvv("MAX", 2).op(DaedalusOpcode::ADD).pushvi("PC_HERO").gmovi("PC_HERO");
  // The code has a forward branch to END and a backward one to LOOP. The pushed -1 is not zero, so
  // bz would fall through to the call.
  a.label("LOOP").pushi(-1).bz("END").be("PRINT").b("LOOP");
  a.label("END").raw({0x0A, 0xFF}).op(DaedalusOpcode::RSR);
  return s;
}

ScriptBuilder opaque_classes() {
  ScriptBuilder s;
  s.class_("C_SVM", 4);
  s.member("C_SVM", "MILGREETINGS", DaedalusDataType::STRING, 1);
  s.member("C_SVM", "WEATHER", DaedalusDataType::STRING, 4);
  s.member("C_SVM", "COUNT", DaedalusDataType::INT, 2);
  s.class_("C_FIGHTAI", 24);
  s.member("C_FIGHTAI", "MOVE", DaedalusDataType::INT, 6);
  s.instance("SVM_1", "C_SVM");
  s.instance("FAI_1", "C_FIGHTAI");
  // Both labels are set before the single return, so the two instances share one code address.
  s.code().label("SVM_1").label("FAI_1").op(DaedalusOpcode::RSR);
  return s;
}

ScriptBuilder cut_strings() {
  ScriptBuilder s;
  s.string_const("CUT", {"abc\r"});
  // The length of 3 is needed: without it the string would end at the nul and hold only x.
  s.string_const("NUL", {std::string("x\0y", 3)});
  s.string_const("SPACE", {"z"});
  // The record can be changed only once string_const has made it, so this line has to stay below.
  // 0x20 is the code of a space.
  s.record("SPACE").parent_word = 0x20;
  s.int_const("NEXT", {42});
  s.record("NEXT").high_bits = 0x3FF;
  s.record("NEXT").type      = 2;
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // The last seed is a second build of the first script, cut with 300 as the limit, so it breaks
  // off partway through otherwise sound data.
  const std::vector<std::byte> seeds[] = {every_kind().build(), opaque_classes().build(),
                                          cut_strings().build(),
                                          skarda_kit::truncated(every_kind().build(), 300)};
  int n                                = 0;
  for (const auto& bytes : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that cannot be opened ends the run with 1 and leaves the later seeds unwritten; 2 is
    // kept for a missing folder argument.
    if (!out) return 1;
  }
  return 0;
}
