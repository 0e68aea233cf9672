// Seed corpus: the test kit's NV mesh shaders (and its other programs) as glslc compiled them.
#include <vantor_kit/shaderfixtures.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  for (auto& f : vantor_kit::shaderFixtures()) {
    std::ofstream out(dir + "/" + f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.words), std::streamsize(f.bytes));
  }
  return 0;
}
