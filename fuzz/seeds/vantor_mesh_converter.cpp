// Seed corpus: the test kit's task and mesh shaders of the EXT extension as glslc compiled them,
// each with 0 to 3 bytes after its words (the fuzz target's choice of option combination).
#include <vantor_kit/shaderfixtures.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  for (auto& f : vantor_kit::shaderFixtures()) {
    const std::string name = f.name;
    if (name.find(".mesh") == std::string::npos && name.find(".task") == std::string::npos) continue;
    if (name.rfind("nv_", 0) == 0) continue;
    for (int extra = 0; extra < 4; ++extra) {
      std::ofstream out(dir + "/" + name + "." + std::to_string(extra), std::ios::binary);
      out.write(reinterpret_cast<const char*>(f.words), std::streamsize(f.bytes));
      out.write("\0\0\0", extra);
    }
  }
  return 0;
}
