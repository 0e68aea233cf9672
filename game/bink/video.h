#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bink/frame.h"
#include "bink/videodecodingexception.h"

namespace Bink {

// Decoder of "BIKi" video files. It reads through an abstract byte source and decodes one frame
// per call into one of two alternating frame slots.
class Video {
 public:
  class Input {
   public:
    virtual ~Input()                            = default;
    virtual void read(void* dest, size_t count) = 0;
    virtual void seek(size_t position)          = 0;
    virtual void skip(size_t count)             = 0;
  };

  struct Index {
    uint32_t pos  = 0;
    uint32_t size = 0;
    bool keyFrame = false;
  };

  struct Audio {
    uint16_t sampleRate = 0;
    bool isMono         = true;
  };

  struct FrameRate {
    uint32_t num = 0;
    uint32_t den = 0;
  };

  // Per-track audio decoder state.
  struct AudioCtx {
    std::vector<float> samples[2];
    uint32_t sampleRate = 0;
    uint8_t channelsCnt = 1;
    float root          = 0;
    uint32_t frameLen   = 0;
    uint32_t overlapLen = 0;
    int nbits           = 0;
    bool isDct          = false;
    uint32_t bands[26]  = {};
    uint32_t numBands   = 0;
    const float* tcos   = nullptr;
    const float* tsin   = nullptr;
    const float* tcos4  = nullptr;  // cosine table of size 4 N, for the DCT codec
    std::vector<uint16_t> revtab;
    std::vector<float> csc2;
    std::vector<float> tmpBuf;  // N / 2 complex values, interleaved
    float previous[2][256] = {};
    bool first             = true;
    float quantTable[96]   = {};
  };

  // LSB-first reader over one section of a packet. Reads past the end throw "io error" and leave
  // the position unchanged; peeks never touch bytes past the section.
  struct BitStream {
    const uint8_t* data = nullptr;
    size_t at           = 0;
    size_t bitCount     = 0;
    size_t byteCount    = 0;

    BitStream() = default;
    BitStream(const uint8_t* d, size_t bytes) : data(d), at(0), bitCount(bytes * 8), byteCount(bytes) {}

    size_t left() const { return bitCount - at; }

    // The next 32 bits (fewer at the end, padded with zero bits), not consumed.
    uint32_t peek32() const {
      const size_t byte = at >> 3;
      uint64_t word     = 0;
      if (byte + 8 <= byteCount) {
        std::memcpy(&word, data + byte, 8);  // little-endian hosts only
      } else {
        for (size_t i = 0; byte + i < byteCount && i < 5; ++i) word |= uint64_t(data[byte + i]) << (8 * i);
      }
      return uint32_t(word >> (at & 7));
    }

    uint32_t getBits(int n) {
      assert(n >= 1 && n <= 32);
      if (size_t(n) > bitCount - at) throw std::runtime_error("io error");
      uint32_t v = peek32();
      at += size_t(n);
      return n == 32 ? v : v & ((1u << n) - 1);
    }

    bool getBit() {
      if (at >= bitCount) throw std::runtime_error("io error");
      const bool b = (data[at >> 3] >> (at & 7)) & 1;
      ++at;
      return b;
    }

    void skip(size_t n) {
      if (n > bitCount - at) throw std::runtime_error("io error");
      at += n;
    }

    void align32() {
      const size_t aligned = (at + 31) & ~size_t(31);
      if (aligned > bitCount) throw std::runtime_error("io error");
      at = aligned;
    }
  };

  struct Tree {
    int vlc_num                  = 0;
    std::array<uint8_t, 16> syms = {};
  };

  struct Bundle {
    int len = 0;
    Tree tree;
    std::vector<uint8_t> data;
    uint8_t* data_end = nullptr;
    uint8_t* cur_dec  = nullptr;
    uint8_t* cur_ptr  = nullptr;
  };

  enum Sources {
    BINK_SRC_BLOCK_TYPES = 0,
    BINK_SRC_SUB_BLOCK_TYPES,
    BINK_SRC_COLORS,
    BINK_SRC_PATTERN,
    BINK_SRC_X_OFF,
    BINK_SRC_Y_OFF,
    BINK_SRC_INTRA_DC,
    BINK_SRC_INTER_DC,
    BINK_SRC_RUN,
    BINK_NB_SRC
  };

  enum BlockTypes {
    SKIP_BLOCK = 0,
    SCALED_BLOCK,
    MOTION_BLOCK,
    RUN_BLOCK,
    RESIDUE_BLOCK,
    INTRA_BLOCK,
    FILL_BLOCK,
    INTER_BLOCK,
    PATTERN_BLOCK,
    RAW_BLOCK
  };

  static constexpr uint32_t BINK_FLAG_ALPHA = 0x100000;
  static constexpr int DC_START_BITS        = 11;
  static constexpr uint32_t maxVideoSize    = 4096;
  static constexpr uint32_t maxAudioTracks  = 256;

  explicit Video(Input* file);
  Video(const Video&)            = delete;
  Video& operator=(const Video&) = delete;

  const Frame& nextFrame();

  size_t frameCount() const { return index.size(); }
  size_t currentFrame() const { return frameCounter; }
  FrameRate fps() const { return fRate; }
  size_t audioCount() const { return audProp.size(); }
  const Audio& audio(size_t i) const { return audProp[i]; }

  // Decoding steps, public so the tests can drive them one at a time.
  static uint8_t getHuff(BitStream& gb, const Tree& tree);
  static void readTree(BitStream& gb, Tree& tree);

  void initLengths(uint32_t width, uint32_t bw);
  void readBundle(BitStream& gb, int bundleNum);
  void readBlockTypes(BitStream& gb, Bundle& b);
  void readColors(BitStream& gb, Bundle& b);
  void readPatterns(BitStream& gb, Bundle& b);
  void readMotionValues(BitStream& gb, Bundle& b);
  void readDcs(BitStream& gb, Bundle& b, int startBits, bool hasSign);
  void readRuns(BitStream& gb, Bundle& b);
  int32_t getValue(int bundleNum);

  void parseFrame(const uint8_t* section, size_t size);
  void decodePlane(BitStream& gb, int planeIdx, bool chroma);

  static int readDctCoeffs(BitStream& gb, int32_t block[64], const uint8_t* scan, int& coefCount,
                           int coefIdx[64], int q);
  static void unquantizeDctCoeffs(int32_t block[64], const uint32_t quant[64], int coefCount,
                                  const int coefIdx[64], const uint8_t* scan);
  static void readResidue(BitStream& gb, int16_t block[64], int masksCount);
  static void bink_idct_col(int32_t* dest, const int32_t* src);
  static void idctTransform(const int32_t block[64], int32_t out[64]);
  static void idctPut(uint8_t* dst, int32_t block[64]) { idctPut(dst, 8, block); }
  static void idctAdd(uint8_t* dst, int32_t block[64]) { idctAdd(dst, 8, block); }
  // The same into a picture with `stride` bytes a row.
  static void idctPut(uint8_t* dst, size_t stride, int32_t block[64]);
  static void idctAdd(uint8_t* dst, size_t stride, int32_t block[64]);

  static void decodeAudioInit(AudioCtx& ctx, uint32_t sampleRate, int channels, bool dct);
  void parseAudio(const uint8_t* section, size_t size, size_t track);
  static void parseAudioBlock(BitStream& gb, AudioCtx& ctx);
  static void rdftCalcC(AudioCtx& ctx, float* data, bool negativeSign);
  static void dctCalc3C(AudioCtx& ctx, float* data);
  static void fftPermute(AudioCtx& ctx, float* data);
  static void fftCalc(AudioCtx& ctx, float* data);
  // The FFT over M = 2^nbits complex values, for any table and size (the tests use these).
  static void fftPermute(const uint16_t* revtab, float* data, float* tmp, uint32_t m);
  static void fftCalc(int nbits, float* data);
  static int splitRadixPermutation(int j, int n, bool backward);
  static void buildRevtab(std::vector<uint16_t>& revtab, uint32_t m, bool backward);

  // Decoder state.
  Input* fin      = nullptr;
  char revision   = 'i';
  // The revision stores the chroma planes V before U.
  bool swap_planes = true;
  uint32_t flags  = 0;
  uint32_t width  = 0;
  uint32_t height = 0;
  FrameRate fRate;
  std::vector<Audio> audProp;
  std::vector<AudioCtx> aud;
  std::vector<Index> index;
  Frame frames[2];
  std::vector<uint8_t> packet;
  uint32_t frameCounter = 0;
  uint32_t smush_size   = 0;
  uint32_t fileSize     = 0;

  Bundle bundle[BINK_NB_SRC];
  Tree col_high[16];
  int col_lastval = 0;

 private:
  void readPacket(uint32_t k);
  // Reads `size` bytes into the front of `packet` and returns the size.
  size_t readSection(size_t size);
  // Decodes one 8x8 block into `out`, whose rows lie `stride` bytes apart.
  void decodeBlock(BitStream& gb, int type, uint32_t bx, uint32_t by, const Frame::Plane& prev, uint8_t* out,
                   size_t stride);
  void readHead(BitStream& gb, Bundle& b, uint32_t& n);
};

}  // namespace Bink
