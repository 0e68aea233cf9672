/*
 * Decodes Vorbis clips made on the spot and inspects the resulting sample data: format, rate, size
 * and loudness for intact streams, and the error for broken ones. Refusals are compared by their
 * message, which is the same whether the container, a header or the channel count is at fault.
 * Damage in the audio pages may be refused or tolerated, but the decoded size must not exceed that
 * of the intact clip.
 */
#include "soundaccess.h"

#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

using namespace Vantor;
using namespace VantorKit;
using SoundTests::decode;

namespace {

// Gives the message of a refusal, or nullopt when the bytes decode. Exceptions not derived from
// std::runtime_error pass through and fail the test.
std::optional<std::string> failure(const std::vector<uint8_t>& bytes) {
  try {
    decode(bytes);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

TEST(SoundOgg, DecodesEverySampleEncoded) {
  struct Case {
    unsigned channels;
    uint32_t rate;
    size_t frames;
    int32_t format;
  };
  const Case cases[] = {
      {1, 44100, 11025, AL_FORMAT_MONO16},
      {2, 44100, 11025, AL_FORMAT_STEREO16},
      {1, 22050, 5000, AL_FORMAT_MONO16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch at " << c.rate);
    const Sound s = decode(vorbisSineClip(c.channels, c.rate, c.frames));
    const auto* d = SoundDataAccess::data(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, c.format);
    EXPECT_EQ(d->frequency, c.rate);
    // 11025 stereo frames make 11025 * 2 * 2 = 44100 bytes and last 250 ms. The length is cut to
    // whole milliseconds: 5000 frames at 22050 Hz give 226, not 227.
    EXPECT_EQ(d->byteSize, c.frames * c.channels * 2);
    EXPECT_EQ(s.timeLength(), c.frames * 1000 / c.rate);

    // A lossy copy of a half-scale sine: its loudest sample lands near 16384, on every channel alike.
    const auto pcm = SoundDataAccess::samples16(s);
    int peak       = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_NEAR(peak, 16384, 2500);
    if (c.channels == 2) {
      // Both channels carry the same sine, so paired samples may differ by coding loss alone; a
      // stride of 997 frames checks pairs across the whole clip.
      for (size_t f = 0; f < pcm.size() / 2; f += 997) EXPECT_NEAR(pcm[2 * f], pcm[2 * f + 1], 600);
    }
  }
}

TEST(SoundOgg, BrokenStreamsAreRefused) {
  const auto good    = vorbisSineClip(1, 22050, 4000);
  auto damagedHeader = good;
  // The first Ogg page has a 27-byte header and one segment table entry, so its packet begins at
  // byte 28. XOR with a nonzero mask is sure to change every byte it touches.
  for (size_t i = 28; i < 40; ++i) damagedHeader[i] ^= 0xA5;  // inside the identification packet

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The last two streams are intact and are refused for their channel count.
  const Case cases[] = {
      {"only the capture pattern", {'O', 'g', 'g', 'S'}}, {"cut in the first page", truncated(good, 20)},
      {"damaged identification header", damagedHeader},   {"three channels", vorbisSineClip(3, 22050, 2000)},
      {"six channels", vorbisSineClip(6, 22050, 2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.bytes), "Invalid sound(ogg) file");
  }
}

// A stream cut or damaged in the audio pages loads what can be decoded or is refused, never more.
TEST(SoundOgg, DamagedAudioNeverGrows) {
  const auto good   = vorbisSineClip(2, 44100, 11025);
  const size_t full = 11025 * 4;
  for (size_t cut : {good.size() / 2, good.size() - 7}) {
    const auto f = failure(truncated(good, cut));
    if (f) {
      EXPECT_EQ(*f, "Invalid sound(ogg) file");
    } else {
      EXPECT_LT(SoundDataAccess::data(decode(truncated(good, cut)))->byteSize, full);
    }
  }
  // Steps of a seventh starting at a third damage one byte at five places in the stream, a fresh
  // copy each time. Full size is accepted here, unlike after a cut, since no bytes are missing.
  for (size_t at = good.size() / 3; at < good.size(); at += good.size() / 7) {
    auto bytes = good;
    bytes[at] ^= 0xFF;
    try {
      const Sound s = decode(bytes);
      EXPECT_LE(SoundDataAccess::data(s)->byteSize, full);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid sound(ogg) file");
    }
  }
}
