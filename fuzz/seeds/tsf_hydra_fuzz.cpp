// Writes the first corpus of the synthesizer kit's fuzz target: small hydras from the kit's
// builder, encoded as the target reads them, followed by a few operations.
#include <sonvek_kit/hydrabuilder.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace sonvek_kit;

namespace {

// Hydras are flattened into one byte string: nine table sizes, the pool size, the tables, the
// samples as 16-bit integers, and last the operations. Nothing in between marks where a part ends,
// so a reader depends on the sizes and on this exact order. Records are copied as they lie in
// memory, which ties the seeds to the struct layout and byte order of the machine that writes
// them.
template <typename T>
void put(std::vector<uint8_t>& out, const std::vector<T>& table) {
  auto* p = reinterpret_cast<const uint8_t*>(table.data());
  out.insert(out.end(), p, p + table.size() * sizeof(T));
}

std::vector<uint8_t> encode(const Hydra& h, const std::vector<uint8_t>& ops) {
  std::vector<uint8_t> out;
  // Sizes are stored less one, so that 1 to 256 records fit in a byte: 256 becomes 255. A table
  // must therefore have at least one record and no more than 256.
  for (size_t n : {h.phdr.size(), h.pbag.size(), h.pmod.size(), h.pgen.size(), h.inst.size(), h.ibag.size(),
                   h.imod.size(), h.igen.size(), h.shdr.size()})
    out.push_back(uint8_t(n - 1));
  // The cap keeps the size less one within 16 bits. It is written low byte first: 400 samples give
  // 399 = 0x018F, so 8F 01.
  size_t pool = h.pool.size() > 65536 ? 65536 : h.pool.size();
  out.push_back(uint8_t((pool - 1) & 0xFF));
  out.push_back(uint8_t((pool - 1) >> 8));
  put(out, h.phdr);
  put(out, h.pbag);
  put(out, h.pmod);
  put(out, h.pgen);
  put(out, h.inst);
  put(out, h.ibag);
  put(out, h.imod);
  put(out, h.igen);
  put(out, h.shdr);
  for (size_t i = 0; i < pool; ++i) {
    // Going through int16_t keeps the sign in two's complement: -0.5 becomes -16383, or 0xC001,
    // written as 01 C0.
    auto v = uint16_t(int16_t(h.pool[i] * 32767.0f));
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  out.insert(out.end(), ops.begin(), ops.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  std::string dir                = argv[1];
  const std::vector<uint8_t> ops = {0, 0, 0,   0, 1, 0, 60, 120, 4, 0, 64, 100, 6,  0, 20,  0, 8, 0, 200, 0,
                                    9, 0, 255, 0, 2, 0, 60, 0,   5, 0, 64, 0,   10, 1, 100, 2, 3, 0, 0,   0};
  std::vector<Hydra> seeds;
  {
    SampleSpec s;
    // At 44100 samples a second a 441 Hz wave takes exactly 100 samples, so the loop ends where
    // the period does and joins without a jump.
    s.data    = sine(441, 44100, 100);
    s.loopEnd = 100;
    seeds.push_back(singleZoneHydra(s, {gen(54, 1), gen(8, 8000), gen(9, 100), gen(6, 50)}));
  }
  {
    HydraBuilder b;
    SampleSpec s;
    s.data      = noise(400, 3);
    s.loopStart = 50;
    s.loopEnd   = 350;
    int smp     = b.addSample(s);
    int i       = b.addInstrument("layers");
    b.addGlobalZone(i, {gen(48, 30)}, {{3, 36, 200}});
    // The two ranges, 0 to 63 here and 64 to 127 in the next zone, neither overlap nor leave a
    // gap.
    b.addZone(i, smp, {range(44, 0, 63), gen(54, 3), gen(57, 1)});
    b.addZone(i, smp, {range(44, 64, 127), gen(54, 1), gen(51, 12)}, {{0, 52, -150}});
    int p = b.addPreset("p", 0, 0);
    b.addPresetGlobalZone(p, {gen(52, 10)});
    b.addPresetZone(p, i, {range(43, 30, 90)});
    b.addPresetZone(b.addPreset("drums", 0, 128), i);
    seeds.push_back(b.build());
  }
  // A builder with nothing added gives the smallest hydra the kit can make.
  seeds.push_back(HydraBuilder().build());
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed" + std::to_string(i);
    FILE* f          = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    auto bytes = encode(seeds[i], ops);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return 0;
}
