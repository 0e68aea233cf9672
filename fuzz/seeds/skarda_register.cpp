// Writes the first corpus of the class-registration target: every instance class as the game
// declares it, each class alone, and classes with a group cut short, a count too high or a
// member of the wrong kind.
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/script_builder.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda_kit::AddonClassOptions;
using skarda_kit::ScriptBuilder;

std::vector<std::byte> declared(const std::string& cls, const AddonClassOptions& options = {}) {
  ScriptBuilder s;
  s.int_var("BEFORE");
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class(cls), options);
  if (options.class_symbol) {
    s.instance("INSTANCE", cls);
    s.code().label("INSTANCE").op(skarda::DaedalusOpcode::RSR);
  }
  return s.build();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<std::byte>> seeds;
  ScriptBuilder all;
  skarda_kit::declare_all_addon_classes(all);
  seeds.push_back(all.build());
  for (const skarda_kit::AddonClass& cls : skarda_kit::addon_classes()) seeds.push_back(declared(cls.name));

  AddonClassOptions cut_group;
  cut_group.omit = {"NOFOCUS"};
  seeds.push_back(declared("C_NPC", cut_group));
  AddonClassOptions too_many;
  too_many.counts["ITEMS"] = 151;
  seeds.push_back(declared("C_MENU", too_many));
  AddonClassOptions wrong_kind;
  wrong_kind.types["SMALLTALK01"] = DaedalusDataType::INT;
  seeds.push_back(declared("C_SVM", wrong_kind));
  AddonClassOptions orphans;
  orphans.class_symbol = false;
  seeds.push_back(declared("C_FOCUS", orphans));

  int n = 0;
  for (const auto& bytes : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
