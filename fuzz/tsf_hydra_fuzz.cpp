// Feeds the synthesizer kit preset tables decoded from the input, then plays, moves and renders.
//
// Input: nine bytes of table counts (each + 1: 1..256 records, in the order phdr, pbag, pmod, pgen,
// inst, ibag, imod, igen, shdr); two bytes of pool size (+ 1: up to 65,536 floats); the records as
// their in-memory bytes; the pool as 16-bit samples; then operations of four bytes each. Missing
// bytes read as zero.
#include <sonvek/tsf/tsf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  size_t left() const { return n_ - pos_; }
  uint8_t u8() { return pos_ < n_ ? d_[pos_++] : 0; }
  uint16_t u16() {
    // The low byte is read in a statement of its own because the operands of | have no fixed
    // order; bytes 34 12 give 0x1234.
    uint16_t lo = u8();
    return uint16_t(lo | (u8() << 8));
  }
  void bytes(void* dst, size_t k) {
    size_t have = pos_ < n_ ? std::min(k, n_ - pos_) : 0;
    // Clearing first leaves zeros wherever the input runs short: with 10 bytes left and k at 16,
    // the last 6 stay zero.
    std::memset(dst, 0, k);
    if (have) std::memcpy(dst, d_ + pos_, have);
    pos_ += have;
  }

 private:
  const uint8_t* d_;
  size_t n_, pos_ = 0;
};

// Records are filled as raw memory, padding included, so T must be trivially copyable and its
// fields can hold any value.
template <typename T>
std::vector<T> table(Reader& r, int count) {
  std::vector<T> t(static_cast<size_t>(count));
  for (T& rec : t) r.bytes(&rec, sizeof(T));
  return t;
}

// Values up to 253 fold onto channels 0 to 19 (45 gives 5), so separate operations often meet on
// one channel; the top two give a negative and a very large number.
int channelOf(uint8_t a) {
  if (a == 255) return 70000;
  if (a == 254) return -1;
  return a % 20;
}

void operate(tsf* f, Reader& r) {
  std::vector<float> buf(2 * 512);
  std::vector<short> buf16(2 * 512);
  // Four bytes must remain, so no operation is padded with zeros, and the limit of 64 bounds the
  // work of one input.
  for (int op = 0; op < 64 && r.left() >= 4; ++op) {
    uint8_t code = r.u8(), a = r.u8(), b = r.u8(), c = r.u8();
    switch (code % 12) {
      case 0:
        tsf_channel_set_bank_preset(f, channelOf(a), b, c);
        break;
      case 1:
        tsf_channel_note_on(f, channelOf(a), b, float(c) / 127.0f);
        break;
      case 2:
        tsf_channel_note_off(f, channelOf(a), b);
        break;
      case 3:
        tsf_channel_note_off_all(f, channelOf(a));
        break;
      case 4:
        tsf_note_on(f, int8_t(a), b, float(int8_t(c)) / 100.0f);
        break;
      case 5:
        tsf_note_off(f, int8_t(a), b);
        break;
      case 6:
        tsf_channel_set_pan(f, channelOf(a), float(b) / 200.0f - 0.1f);
        break;
      case 7:
        tsf_channel_set_volume(f, channelOf(a), float(b) / 64.0f);
        break;
      case 8:
        // Reaches from -40000 to 91070, well past both ends of the 14-bit wheel range.
        tsf_channel_set_pitchwheel(f, channelOf(a), int((b << 8) | c) * 2 - 40000);
        break;
      case 9:
        // The mode is set directly, and 3 is none of the library's output modes. A render asks for
        // at most 1 + 255 * 2 = 511 frames, so two channels need 1022 of the buffer's 1024 floats.
        f->output_mode = c & 3;
        tsf_render_float(f, buf.data(), 1 + b * 2, a & 1, 1.0f);
        break;
      case 10:
        f->output_mode = c & 3;
        tsf_render_short(f, buf16.data(), 1 + b * 2, a & 1, 1.0f);
        break;
      case 11:
        tsf_set_output(f, (c & 1) ? TSF_MONO : TSF_STEREO_INTERLEAVED, int((b << 8) | c) - 100,
                       float(int8_t(a)));
        break;
    }
  }
  // Whatever mode the operations left behind, both layouts are rendered once more; 512 stereo
  // frames fill the buffers exactly.
  for (int mode : {TSF_STEREO_INTERLEAVED, TSF_MONO}) {
    f->output_mode = mode;
    tsf_render_float(f, buf.data(), 512, 0, 1.0f);
    tsf_render_short(f, buf16.data(), 512, 1, 1.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r(data, size);
  int counts[9];
  // Adding 1 keeps each table non-empty, which phdr[0] below relies on.
  for (int& c : counts) c = r.u8() + 1;
  unsigned poolCount = unsigned(r.u16()) + 1;
  auto phdr          = table<tsf_hydra_phdr>(r, counts[0]);
  auto pbag          = table<tsf_hydra_pbag>(r, counts[1]);
  auto pmod          = table<tsf_hydra_pmod>(r, counts[2]);
  auto pgen          = table<tsf_hydra_pgen>(r, counts[3]);
  auto inst          = table<tsf_hydra_inst>(r, counts[4]);
  auto ibag          = table<tsf_hydra_ibag>(r, counts[5]);
  auto imod          = table<tsf_hydra_imod>(r, counts[6]);
  auto igen          = table<tsf_hydra_igen>(r, counts[7]);
  auto shdr          = table<tsf_hydra_shdr>(r, counts[8]);
  // Taken from malloc because the library frees it in tsf_close at the end.
  auto* pool         = static_cast<float*>(std::malloc(sizeof(float) * poolCount));
  for (unsigned i = 0; i < poolCount; ++i) pool[i] = float(int16_t(r.u16())) / 32768.0f;

  tsf_hydra h{phdr.data(), counts[0], pbag.data(), counts[1], pmod.data(), counts[2],
              pgen.data(), counts[3], inst.data(), counts[4], ibag.data(), counts[5],
              imod.data(), counts[6], igen.data(), counts[7], shdr.data(), counts[8]};
  // Zeroed, because when loading a fails, b is closed without ever having been loaded.
  auto* a = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  auto* b = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  if (!tsf_load_presets(a, &h, poolCount) || !tsf_load_presets(b, &h, poolCount)) {
    tsf_close_keep_pool(a);
    tsf_close_keep_pool(b);
    std::free(pool);
    return 0;
  }
  a->pool = b->pool = pool;
  operate(a, r);
  tsf_note_on(b, 0, 60, 1.0f);
  // Takes the bank and preset of the first record, so the channel asks for a pair that the table
  // names.
  tsf_channel_set_bank_preset(b, 0, phdr[0].bank, phdr[0].preset);
  tsf_channel_note_on(b, 0, 64, 0.5f);
  std::vector<float> buf(2 * 512);
  tsf_render_float(b, buf.data(), 512, 0, 1.0f);
  // a goes first and leaves the pool alone, since b still points at it.
  tsf_close_keep_pool(a);
  tsf_close(b);  // frees the shared pool
  return 0;
}
