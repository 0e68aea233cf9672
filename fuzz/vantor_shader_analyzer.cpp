// Feeds arbitrary words to the mesh-shader analysis: the declaration passes, then the simulation
// of every invocation. Whatever the module, the walk ends, reads nothing outside the words and
// leaves only thread numbers, "several threads" or "none" in the thread maps.
#include <Vantor/gapi/spirv/shaderanalyzer.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using Vantor::Detail::ShaderAnalyzer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkMap(const std::array<uint32_t, ShaderAnalyzer::MaxIndex>& map) {
  for (uint32_t cell : map) check(cell <= ShaderAnalyzer::NoThread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly as many words as given, so a read past the last one is a heap overflow.
  std::vector<uint32_t> words(size / sizeof(uint32_t));
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
  libspirv::MutableBytecode module(words.data(), words.size());
  ShaderAnalyzer analyzer(module);
  analyzer.analyze();
  analyzer.analyzeThreadMap();
  checkMap(analyzer.threadMapping);
  checkMap(analyzer.threadMappingIbo);
  const auto& main = analyzer.function(analyzer.idMain);
  (void)main.isPureUniform();
  check(!analyzer.canGenerateVs());
  check(module.size() == words.size() &&
        (words.empty() || std::memcmp(module.opcodes(), words.data(), size / 4 * 4) == 0));
  return 0;
}
