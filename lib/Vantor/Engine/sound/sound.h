#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantor {

class IDevice;
class SoundEffect;

// A clip decoded completely into PCM. Clips are moved, never copied; effects made from a clip share
// its data, which keeps the samples alive as long as any of them plays.
class VANTOR_API Sound final {
 public:
  Sound()        = default;
  Sound(Sound&&) = default;
  explicit Sound(const char* path);
  explicit Sound(const std::string& path);
  explicit Sound(const char16_t* path);
  explicit Sound(const std::u16string& path);
  explicit Sound(IDevice& input);

  bool isEmpty() const { return data == nullptr; }
  uint64_t timeLength() const;

  struct Data {
    uint32_t frequency = 0;
    int32_t format     = 0;  // the OpenAL buffer format
    uint32_t byteSize  = 0;
    std::unique_ptr<char[]> ptr;

    uint64_t timeLength() const;
  };

 private:
  struct WAVEHeader;
  struct Header;
  struct FmtChunk;

  std::shared_ptr<Data> data;

  void implLoad(IDevice& input);
  void implLoadWav(IDevice& input);
  void implLoadOgg(IDevice& input, const char head[4]);
  void decodeAdPcm(const FmtChunk& fmt, const uint8_t* input, size_t size);
  static size_t decodeAdPcmBlock(int16_t* out, const uint8_t* input, size_t size, unsigned channels);

  void initData(const void* bytes, uint32_t byteSize, int32_t format, uint32_t frequency);
  void initData(std::unique_ptr<char[]> bytes, uint32_t byteSize, int32_t format, uint32_t frequency);

  friend class SoundEffect;
  friend struct SoundDataAccess;  // the tests read the decoded PCM
};

}  // namespace Vantor
