/*
 * Turns a Hydra into the bytes of a SoundFont 2 file, parses such bytes back, and builds a small
 * Hydra from chosen presets of a larger one. Writing appends to one growing vector through Out,
 * where chunks nest and a chunk's length is filled in once its body is complete. Reading walks the
 * chunks first and only notes where the samples and the nine tables lie, then seeks to each table
 * and decodes it. Cutting copies presets first, then the instruments they named, and fetches
 * samples as instrument zones reach them, so new numbers follow the order of first use.
 */
#include "sf2file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

namespace sonvek_kit {
namespace {

// Values go out low byte first: u16(0x1234) appends 34, then 12.
class Out {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  void raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Returns the offset of the first body byte, just after the four-byte tag and a zero length. The
  // matching close needs that offset, and an inner chunk must be closed before the one around it.
  size_t open(const char* id) {
    tag(id);
    u32(0);
    return bytes.size();
  }
  // An odd body gets its zero byte before the length is taken, so five bytes are stored with a
  // size of 6. The length field is found by index, because the vector may have moved its storage
  // since open.
  void close(size_t start) {
    if ((bytes.size() - start) & 1) u8(0);
    uint32_t size = uint32_t(bytes.size() - start);
    std::memcpy(&bytes[start - 4], &size, 4);
  }
};

void genAmount(Out& o, const tsf_hydra_genamount& a) {
  o.u16(a.wordAmount);
}

// The read functions advance pos_ without testing the bounds, so a caller must first establish
// that the bytes exist, as chunkAt does against its end.
class In {
 public:
  In(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool has(size_t k) const { return pos_ + k <= n_; }
  uint8_t u8() { return p_[pos_++]; }
  uint16_t u16() {
    uint16_t v = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    // The low half is read in its own statement because C++ does not fix which operand of | is
    // evaluated first.
    uint32_t v = uint32_t(u16());
    return v | (uint32_t(u16()) << 16);
  }
  void raw(void* d, size_t k) {
    std::memcpy(d, p_ + pos_, k);
    pos_ += k;
  }
  size_t pos() const { return pos_; }
  void seek(size_t p) { pos_ = p; }
  const uint8_t* at(size_t p) const { return p_ + p; }

 private:
  const uint8_t* p_;
  size_t n_, pos_ = 0;
};

struct Chunk {
  char id[5]   = {};
  size_t start = 0, size = 0;
};

// Reads the eight-byte chunk header and leaves the cursor on the first body byte. The end is the
// exclusive limit of the enclosing chunk; a header or body that runs past it gives false.
bool chunkAt(In& in, size_t end, Chunk& c) {
  if (in.pos() + 8 > end) return false;
  in.raw(c.id, 4);
  c.size  = in.u32();
  c.start = in.pos();
  return c.start + c.size <= end;
}

// recordSize is the size in the file, not sizeof(T), since a struct may hold padding: a phdr
// record takes 20 + 3 * 2 + 3 * 4 = 38 bytes, so 76 bytes are two records and 77 are refused. The
// chunk must already have passed chunkAt.
template <typename T, typename Fn>
bool readTable(In& in, const Chunk& c, size_t recordSize, std::vector<T>& out, Fn read) {
  if (c.size % recordSize) return false;
  size_t n = c.size / recordSize;
  out.resize(n);
  in.seek(c.start);
  for (size_t i = 0; i < n; ++i) read(in, out[i]);
  return true;
}

}  // namespace

std::vector<uint8_t> writeSf2(const Hydra& h, const std::string& name) {
  Out o;
  size_t riff = o.open("RIFF");
  o.tag("sfbk");

  size_t info = o.open("LIST");
  o.tag("INFO");
  size_t ifil = o.open("ifil");
  o.u16(2);
  o.u16(4);
  o.close(ifil);
  size_t isng = o.open("isng");
  o.raw("EMU8000", 8);
  o.close(isng);
  size_t inam = o.open("INAM");
  o.raw(name.c_str(), name.size() + 1);
  o.close(inam);
  o.close(info);

  size_t sdta = o.open("LIST");
  o.tag("sdta");
  size_t smpl = o.open("smpl");
  // Clamping comes first because a sample beyond full scale would not fit 16 bits. 1.0 becomes
  // 32767 and -1.0 becomes -32767, while readSf2 divides by 32768, so a full-scale sample comes
  // back very slightly smaller.
  for (float v : h.pool) o.u16(uint16_t(int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
  o.close(smpl);
  o.close(sdta);

  size_t pdta = o.open("LIST");
  o.tag("pdta");
  size_t c = o.open("phdr");
  // Records are written as they stand, so the Hydra must already carry the terminal record of each
  // table.
  for (const auto& r : h.phdr) {
    o.raw(r.presetName, 20);
    o.u16(r.preset);
    o.u16(r.bank);
    o.u16(r.presetBagNdx);
    o.u32(r.library);
    o.u32(r.genre);
    o.u32(r.morphology);
  }
  o.close(c);
  c = o.open("pbag");
  for (const auto& r : h.pbag) {
    o.u16(r.genNdx);
    o.u16(r.modNdx);
  }
  o.close(c);
  auto mods = [&](const char* id, const std::vector<tsf_hydra_pmod>& t) {
    size_t k = o.open(id);
    for (const auto& r : t) {
      o.u16(r.modSrcOper);
      o.u16(r.modDestOper);
      o.u16(uint16_t(r.modAmount));
      o.u16(r.modAmtSrcOper);
      o.u16(r.modTransOper);
    }
    o.close(k);
  };
  auto gens = [&](const char* id, const std::vector<tsf_hydra_pgen>& t) {
    size_t k = o.open(id);
    for (const auto& r : t) {
      o.u16(r.genOper);
      genAmount(o, r.genAmount);
    }
    o.close(k);
  };
  mods("pmod", h.pmod);
  gens("pgen", h.pgen);
  c = o.open("inst");
  for (const auto& r : h.inst) {
    o.raw(r.instName, 20);
    o.u16(r.instBagNdx);
  }
  o.close(c);
  c = o.open("ibag");
  for (const auto& r : h.ibag) {
    o.u16(r.instGenNdx);
    o.u16(r.instModNdx);
  }
  o.close(c);
  mods("imod", h.imod);
  gens("igen", h.igen);
  c = o.open("shdr");
  for (const auto& r : h.shdr) {
    o.raw(r.sampleName, 20);
    o.u32(r.start);
    o.u32(r.end);
    o.u32(r.startLoop);
    o.u32(r.endLoop);
    o.u32(r.sampleRate);
    o.u8(r.originalPitch);
    o.u8(uint8_t(r.pitchCorrection));
    o.u16(r.sampleLink);
    o.u16(r.sampleType);
  }
  o.close(c);
  o.close(pdta);
  o.close(riff);
  return o.bytes;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  // A file that can't be opened gives the same empty vector as an empty file; readSf2 refuses
  // both, as no chunk header fits.
  if (!f) return {};
  std::vector<uint8_t> bytes(size_t(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) return {};
  return bytes;
}

// The output is touched only after the chunk walk has found everything it needs. If a table then
// has a bad size, false is returned with the earlier tables already replaced.
bool readSf2(const std::vector<uint8_t>& bytes, Hydra& h) {
  In in(bytes.data(), bytes.size());
  Chunk riff;
  if (!chunkAt(in, bytes.size(), riff) || std::memcmp(riff.id, "RIFF", 4) || riff.size < 4) return false;
  char form[4];
  in.raw(form, 4);
  if (std::memcmp(form, "sfbk", 4)) return false;
  size_t end = riff.start + riff.size;
  Chunk smpl, tables[9];
  const char* names[9] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
  bool found[9] = {}, haveSmpl = false;
  while (in.pos() < end) {
    Chunk list;
    if (!chunkAt(in, end, list)) return false;
    // Chunks start at even offsets, so an odd size is followed by one pad byte that the size
    // leaves out: 7 bytes of body move the next chunk by 8.
    size_t next = list.start + list.size + (list.size & 1);
    if (!std::memcmp(list.id, "LIST", 4) && list.size >= 4) {
      char kind[4];
      in.raw(kind, 4);
      size_t listEnd = list.start + list.size;
      // Fewer than eight bytes left can't hold a header, so a stray pad byte ends the list instead
      // of failing the file.
      while (in.pos() + 8 <= listEnd) {
        Chunk sub;
        if (!chunkAt(in, listEnd, sub)) return false;
        if (!std::memcmp(kind, "sdta", 4) && !std::memcmp(sub.id, "smpl", 4)) {
          smpl     = sub;
          haveSmpl = true;
        }
        if (!std::memcmp(kind, "pdta", 4))
          for (int t = 0; t < 9; ++t)
            if (!std::memcmp(sub.id, names[t], 4)) {
              tables[t] = sub;
              found[t]  = true;
            }
        in.seek(sub.start + sub.size + (sub.size & 1));
      }
    }
    in.seek(next);
  }
  if (!haveSmpl) return false;
  for (bool f : found)
    if (!f) return false;

  bool ok  = readTable(in, tables[0], 38, h.phdr, [](In& i, tsf_hydra_phdr& r) {
    i.raw(r.presetName, 20);
    r.preset       = i.u16();
    r.bank         = i.u16();
    r.presetBagNdx = i.u16();
    r.library      = i.u32();
    r.genre        = i.u32();
    r.morphology   = i.u32();
  });
  auto bag = [](In& i, tsf_hydra_pbag& r) {
    r.genNdx = i.u16();
    r.modNdx = i.u16();
  };
  auto mod = [](In& i, tsf_hydra_pmod& r) {
    r.modSrcOper    = i.u16();
    r.modDestOper   = i.u16();
    r.modAmount     = int16_t(i.u16());
    r.modAmtSrcOper = i.u16();
    r.modTransOper  = i.u16();
  };
  auto gen = [](In& i, tsf_hydra_pgen& r) {
    r.genOper              = i.u16();
    r.genAmount.wordAmount = i.u16();
  };
  ok = ok && readTable(in, tables[1], 4, h.pbag, bag) && readTable(in, tables[2], 10, h.pmod, mod) &&
       readTable(in, tables[3], 4, h.pgen, gen);
  ok = ok && readTable(in, tables[4], 22, h.inst, [](In& i, tsf_hydra_inst& r) {
         i.raw(r.instName, 20);
         r.instBagNdx = i.u16();
       });
  ok = ok &&
       readTable(in, tables[5], 4, h.ibag,
                 [](In& i, tsf_hydra_ibag& r) {
                   r.instGenNdx = i.u16();
                   r.instModNdx = i.u16();
                 }) &&
       readTable(in, tables[6], 10, h.imod, mod) && readTable(in, tables[7], 4, h.igen, gen);
  ok = ok && readTable(in, tables[8], 46, h.shdr, [](In& i, tsf_hydra_shdr& r) {
         i.raw(r.sampleName, 20);
         r.start           = i.u32();
         r.end             = i.u32();
         r.startLoop       = i.u32();
         r.endLoop         = i.u32();
         r.sampleRate      = i.u32();
         r.originalPitch   = i.u8();
         r.pitchCorrection = int8_t(i.u8());
         r.sampleLink      = i.u16();
         r.sampleType      = i.u16();
       });
  if (!ok) return false;
  size_t count = smpl.size / 2;
  h.pool.resize(count);
  const uint8_t* s = in.at(smpl.start);
  // The cast to int16_t restores the sign: bytes 00 80 give 0x8000, which is -32768 and becomes
  // -1.0.
  for (size_t i = 0; i < count; ++i) h.pool[i] = float(int16_t(s[2 * i] | (s[2 * i + 1] << 8))) / 32768.0f;
  return true;
}

// The font's tables must end with their terminal records, since a range ends where the following
// record begins. Only the first preset matching a pair is copied, and a pair without a match adds
// nothing.
Hydra cutPresets(const Hydra& font, const std::vector<std::pair<int, int>>& bankProgram) {
  Hydra out;
  std::map<int, int> instMap, sampleMap;
  // Samples first, in the order instruments reach them, so pool offsets are known for igen.
  auto mapSample = [&](int s) {
    auto it = sampleMap.find(s);
    if (it != sampleMap.end()) return it->second;
    tsf_hydra_shdr src = font.shdr[size_t(s)];
    // The end is limited before the start, so the range can't be negative: with a pool of 1000, a
    // sample at 1200 to 1300 becomes the empty range 1000 to 1000.
    src.end            = std::min<uint32_t>(src.end, uint32_t(font.pool.size()));
    src.start          = std::min(src.start, src.end);
    tsf_hydra_shdr r   = src;
    uint32_t base      = uint32_t(out.pool.size());
    // Distances from the old start are kept: start 5000 and loop start 5100 with base 1046 become
    // 1046 and 1146.
    r.start            = base;
    r.end              = base + (src.end - src.start);
    r.startLoop        = base + (src.startLoop - src.start);
    r.endLoop          = base + (src.endLoop - src.start);
    r.sampleLink       = 0;
    out.pool.insert(out.pool.end(), font.pool.begin() + src.start, font.pool.begin() + src.end);
    out.pool.insert(out.pool.end(), 46, 0.0f);
    out.shdr.push_back(r);
    return sampleMap[s] = int(out.shdr.size() - 1);
  };
  std::vector<int> instOrder;
  // Only hands out the new number. The records are copied later in instOrder, so the number equals
  // the position in out.inst.
  auto mapInst = [&](int i) {
    auto it = instMap.find(i);
    if (it != instMap.end()) return it->second;
    instOrder.push_back(i);
    return instMap[i] = int(instOrder.size() - 1);
  };
  for (auto [bank, program] : bankProgram) {
    for (size_t p = 0; p + 1 < font.phdr.size(); ++p) {
      const tsf_hydra_phdr& ph = font.phdr[p];
      if (ph.bank != bank || ph.preset != program) continue;
      tsf_hydra_phdr r = ph;
      r.presetBagNdx   = uint16_t(out.pbag.size());
      out.phdr.push_back(r);
      for (int b = ph.presetBagNdx; b < font.phdr[p + 1].presetBagNdx; ++b) {
        out.pbag.push_back({uint16_t(out.pgen.size()), uint16_t(out.pmod.size())});
        for (int g = font.pbag[size_t(b)].genNdx; g < font.pbag[size_t(b) + 1].genNdx; ++g) {
          tsf_hydra_pgen gen = font.pgen[size_t(g)];
          // Generator 41 names an instrument. With three inst records, 0 and 1 are renumbered,
          // while 2 is the terminal record and stays as it is.
          if (gen.genOper == 41 && gen.genAmount.wordAmount + 1u < font.inst.size())
            gen.genAmount.wordAmount = uint16_t(mapInst(gen.genAmount.wordAmount));
          out.pgen.push_back(gen);
        }
        for (int m = font.pbag[size_t(b)].modNdx; m < font.pbag[size_t(b) + 1].modNdx; ++m)
          out.pmod.push_back(font.pmod[size_t(m)]);
      }
      break;
    }
  }
  for (int i : instOrder) {
    tsf_hydra_inst r = font.inst[size_t(i)];
    r.instBagNdx     = uint16_t(out.ibag.size());
    out.inst.push_back(r);
    for (int b = font.inst[size_t(i)].instBagNdx; b < font.inst[size_t(i) + 1].instBagNdx; ++b) {
      out.ibag.push_back({uint16_t(out.igen.size()), uint16_t(out.imod.size())});
      for (int g = font.ibag[size_t(b)].instGenNdx; g < font.ibag[size_t(b) + 1].instGenNdx; ++g) {
        tsf_hydra_igen gen = font.igen[size_t(g)];
        if (gen.genOper == 53 && gen.genAmount.wordAmount + 1u < font.shdr.size())
          gen.genAmount.wordAmount = uint16_t(mapSample(gen.genAmount.wordAmount));
        out.igen.push_back(gen);
      }
      for (int m = font.ibag[size_t(b)].instModNdx; m < font.ibag[size_t(b) + 1].instModNdx; ++m)
        out.imod.push_back(font.imod[size_t(m)]);
    }
  }
  tsf_hydra_phdr eop{};
  std::memcpy(eop.presetName, "EOP", 4);
  eop.presetBagNdx = uint16_t(out.pbag.size());
  out.phdr.push_back(eop);
  // The terminal bag must be added before the terminal generator and modulator, because the
  // current table sizes are the indexes those two will get.
  out.pbag.push_back({uint16_t(out.pgen.size()), uint16_t(out.pmod.size())});
  out.pgen.push_back({});
  out.pmod.push_back({});
  tsf_hydra_inst eoi{};
  std::memcpy(eoi.instName, "EOI", 4);
  eoi.instBagNdx = uint16_t(out.ibag.size());
  out.inst.push_back(eoi);
  out.ibag.push_back({uint16_t(out.igen.size()), uint16_t(out.imod.size())});
  out.igen.push_back({});
  out.imod.push_back({});
  tsf_hydra_shdr eos{};
  std::memcpy(eos.sampleName, "EOS", 4);
  out.shdr.push_back(eos);
  return out;
}

}  // namespace sonvek_kit
