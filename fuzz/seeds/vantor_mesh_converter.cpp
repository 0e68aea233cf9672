// Seed corpus: the test kit's task and mesh shaders of the EXT extension as glslc compiled them.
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
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.words), std::streamsize(f.bytes));
  }
  return 0;
}
