// Writes the first corpus of the SPIR-V module target: whole modules with and without their
// optional sections, and modules whose instruction lengths are broken.
#include <vantor_kit/spirv_builder.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> broken(uint32_t brokenWord) {
  vantor_kit::SpirvBuilder b;
  const uint32_t tVoid = b.id(), tFloat = b.id(), tStruct = b.id();
  b.op(spv::OpCapability, {spv::CapabilityShader});
  b.op(spv::OpTypeVoid, {tVoid}).op(spv::OpTypeFloat, {tFloat, 32});
  b.op(spv::OpTypeStruct, {tStruct, tFloat, tStruct});
  b.word(brokenWord).word(0).word(0);
  return b.words();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::vector<std::vector<uint32_t>> seeds = {
      vantor_kit::spirvSample().words,
      vantor_kit::spirvSample({.debug = false}).words,
      vantor_kit::spirvSample({.debug = false, .annotations = false}).words,
      vantor_kit::spirvSample({.function = false}).words,
      broken(uint32_t(spv::OpTypeInt)),
      broken(9u << 16 | spv::OpTypeInt),
  };
  int n = 0;
  for (const auto& s : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * sizeof(uint32_t)));
    if (!out) return 1;
  }
  return 0;
}
