// Feeds arbitrary words to the mesh-shader converter under one of its four option combinations,
// chosen by the bytes past the last whole word (so one conversion an input, and every combination
// reachable by a mutation). Whatever the module, exec ends, reads nothing outside the words, leaves
// the source as it was and either hands out two modules or refuses with InvalidShaderModule.
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/spirv/meshconverter.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

using Vantor::Detail::MeshConverter;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly as many words as given, so a read past the last one is a heap overflow.
  std::vector<uint32_t> words(size / sizeof(uint32_t));
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
  const int combination = int(size % sizeof(uint32_t));
  libspirv::MutableBytecode module(words.data(), words.size());
  MeshConverter conv(module);
  conv.options.deferredMeshShading = (combination & 1) != 0;
  conv.options.varyingInSharedMem  = (combination & 2) == 0;
  try {
    conv.exec();
    check(conv.computeShader().size() >= libspirv::Bytecode::HeaderSize);
    check(conv.vertexPassthrough().size() >= libspirv::Bytecode::HeaderSize);
  } catch (const std::system_error& e) {
    check(e.code() == std::error_code(Vantor::GraphicsErrc::InvalidShaderModule));
  }
  check(module.size() == words.size() &&
        (words.empty() || std::memcmp(module.opcodes(), words.data(), size / 4 * 4) == 0));
  return 0;
}
