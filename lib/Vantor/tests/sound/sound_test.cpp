/*
 * Feeds hand-built clips to the Sound constructors and checks whether they load, come out empty or
 * throw, and with which samples, format, rate and length. The tables of container bytes go through
 * failure first, which turns a throw into its text; rows that load are then decoded again and
 * looked into through SoundDataAccess. Further tests cover moving a clip, closing its file and
 * reading a stream without stepping back. The tests share constant data and helpers only, so they
 * can run in any order.
 */
#include "soundaccess.h"

#include <vantor_kit/openfilewatch.h>
#include <vantor_kit/soundadpcmblock.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/exceptions/errors.h>

#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

using namespace Vantor;
using namespace VantorKit;
using SoundTests::decode;

namespace {

// The string's own length counts, so a literal with zeros inside needs an explicit length, like
// the 12 in "WAVE without chunks".
std::vector<uint8_t> text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Empty optional: loaded; otherwise the what() text of the std::runtime_error it threw.
std::optional<std::string> failure(const std::vector<uint8_t>& bytes) {
  try {
    // The clip itself is dropped, as only the outcome matters here. An exception not derived from
    // std::runtime_error passes through and fails the test.
    decode(bytes);
  } catch (const std::runtime_error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Derives the dependent fields so that a row names only channels, bits and rate: 2 channels of 16
// bits at 44100 give a blockAlign of 4 and 176400 bytes per second.
WaveFmt pcmFmt(uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
  WaveFmt f;
  f.channels      = channels;
  f.bitsPerSample = bits;
  f.samplesPerSec = rate;
  f.blockAlign    = uint16_t(channels * bits / 8);
  f.bytesPerSec   = rate * f.blockAlign;
  return f;
}

// Eight bytes make whole frames in each PCM layout that loads: eight of 8-bit mono, four of 16-bit
// mono or 8-bit stereo, two of 16-bit stereo.
const std::vector<uint8_t> someData = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

// Separates two outcomes a caller must tell apart: fewer than four bytes is an error, while four
// or more with an unknown tag give an empty Sound and no exception.
TEST(SoundDetection, ByFirstBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::string> error;
    // Compared only in rows without an error, since a throwing row has no clip to ask.
    bool empty;
  };
  const Case cases[] = {
      {"three bytes", text("RIF"), "Invalid sound file", true},
      {"nothing", {}, "Invalid sound file", true},
      {"four unknown bytes", text("ABCD"), std::nullopt, true},
      {"unknown container", text("ID3\x04 and then some more"), std::nullopt, true},
      {"RIFF without form", text("RIFF\x10\0\0\0WAV"), "Invalid sound file", true},
      {"RIFF of another form", WaveWriter().fmt(pcmFmt(1, 16)).data(someData).bytes("AVI "),
       "Invalid sound file", true},
      {"WAVE without chunks", text(std::string("RIFF\4\0\0\0WAVE", 12)), "Invalid sound(wav) file bitrate",
       true},
      {"WAVE", WaveWriter().fmt(pcmFmt(1, 16)).data(someData).bytes(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.bytes), c.error);
    if (!c.error) {
      EXPECT_EQ(decode(c.bytes).isEmpty(), c.empty);
    }
  }
}

// Walks the RIFF chunks in unusual orders and sizes. Chunks may come in either order, a later data
// chunk wins, and a size that runs past the end of the input is an error.
TEST(SoundWave, ChunkWalk) {
  const std::vector<uint8_t> second = {9, 9, 8, 8};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<std::string> error;
    std::vector<uint8_t> pcm;  // when it loads
  };
  WaveFmt fmt18      = pcmFmt(1, 16);
  fmt18.size         = 18;
  WaveFmt fmt40      = pcmFmt(1, 16);
  fmt40.size         = 40;
  WaveFmt fmt15      = pcmFmt(1, 16);
  fmt15.size         = 15;  // odd: a pad byte follows
  const auto good    = WaveWriter().fmt(pcmFmt(1, 16)).data(someData).bytes();
  // The cut lengths count the 12-byte RIFF header, the 8-byte chunk header and then part of the
  // fmt body. So 12 + 8 + 10 stops inside the 16 basic bytes, while 12 + 8 + 30 has those and
  // stops inside the extra bytes of a 40-byte fmt.
  const Case cases[] = {
      {"plain", good, std::nullopt, someData},
      {"odd chunk before fmt",
       WaveWriter().chunk("LIST", {1, 2, 3}).fmt(pcmFmt(1, 16)).data(someData).bytes(), std::nullopt,
       someData},
      {"fmt of 18 bytes", WaveWriter().fmt(fmt18).data(someData).bytes(), std::nullopt, someData},
      {"fmt of 40 bytes", WaveWriter().fmt(fmt40).data(someData).bytes(), std::nullopt, someData},
      {"later data replaces", WaveWriter().fmt(pcmFmt(1, 16)).data(someData).data(second).bytes(),
       std::nullopt, second},
      {"data before fmt", WaveWriter().data(someData).fmt(pcmFmt(1, 16)).bytes(), std::nullopt, someData},
      {"odd data keeps its bytes",
       WaveWriter().fmt(pcmFmt(1, 8)).data(std::vector<uint8_t>{1, 2, 3}).chunk("junk", {7}).bytes(),
       std::nullopt,
       {1, 2, 3}},
      {"a few trailing bytes end the walk", cat(good, {'x', 'y', 'z'}), std::nullopt, someData},
      {"short data", truncated(good, good.size() - 1), "Invalid sound file", {}},
      {"data larger than the file",
       WaveWriter().fmt(pcmFmt(1, 16)).rawChunk("data", 0xFFFFFFF0u, someData).bytes(),
       "Invalid sound file",
       {}},
      {"short fmt",
       truncated(WaveWriter().fmt(pcmFmt(1, 16)).bytes(), 12 + 8 + 10),
       "Invalid sound file",
       {}},
      {"short rest of fmt",
       truncated(WaveWriter().fmt(fmt40).bytes(), 12 + 8 + 30),
       "Invalid sound file",
       {}},
      {"short skip",
       WaveWriter().fmt(pcmFmt(1, 16)).data(someData).rawChunk("LIST", 100, {1, 2}).bytes(),
       "Invalid sound file",
       {}},
      {"missing pad byte",
       WaveWriter().fmt(fmt15).rawChunk("data", 3, {1, 2, 3}).bytes(),
       "Invalid sound file",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to stop the test on a mismatch, because the decode below runs outside any try block.
    ASSERT_EQ(failure(c.bytes), c.error);
    if (c.error) continue;
    const Sound s = decode(c.bytes);
    const auto* d = SoundDataAccess::data(s);
    ASSERT_NE(d, nullptr);
    // The size must match before std::equal runs, as it reads c.pcm.size() bytes from the clip
    // without a bound of its own.
    ASSERT_EQ(d->byteSize, c.pcm.size());
    EXPECT_TRUE(std::equal(c.pcm.begin(), c.pcm.end(), reinterpret_cast<const uint8_t*>(d->ptr.get())));
  }
}

// Two errors are kept apart: an unsupported sample width gives the bitrate text, while more than
// two channels at a supported width give the general one.
TEST(SoundWave, BitsPerSampleDecideTheFormat) {
  struct Case {
    uint16_t channels;
    uint16_t bits;
    uint16_t tag;
    std::optional<std::string> error;
    int32_t format;
  };
  const Case cases[] = {
      {1, 8, 1, std::nullopt, AL_FORMAT_MONO8},
      {2, 8, 1, std::nullopt, AL_FORMAT_STEREO8},
      {1, 16, 1, std::nullopt, AL_FORMAT_MONO16},
      {2, 16, 1, std::nullopt, AL_FORMAT_STEREO16},
      {1, 16, 0x55, std::nullopt, AL_FORMAT_MONO16},  // the format tag is not read
      {1, 24, 1, "Invalid sound(wav) file bitrate", 0},
      {1, 32, 3, "Invalid sound(wav) file bitrate", 0},
      {1, 0, 1, "Invalid sound(wav) file bitrate", 0},
      {3, 16, 1, "Invalid sound file", 0},
      {6, 8, 1, "Invalid sound file", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    // A rate other than pcmFmt's default shows that the frequency comes from the file.
    WaveFmt f        = pcmFmt(c.channels, c.bits, 22050);
    f.format         = c.tag;
    const auto bytes = WaveWriter().fmt(f).data(someData).bytes();
    ASSERT_EQ(failure(bytes), c.error);
    if (c.error) continue;
    const Sound s = decode(bytes);
    EXPECT_EQ(SoundDataAccess::data(s)->format, c.format);
    EXPECT_EQ(SoundDataAccess::data(s)->frequency, 22050u);
  }

  // Without a fmt chunk the error is the same as for 0 bits per sample.
  EXPECT_EQ(failure(WaveWriter().data(someData).bytes()), "Invalid sound(wav) file bitrate");

  // Without a data chunk a PCM clip exists but holds nothing.
  for (uint16_t bits : {8, 16}) {
    const Sound s = decode(WaveWriter().fmt(pcmFmt(1, bits)).bytes());
    // Being empty is not about the number of samples: this clip has a data object whose byteSize
    // is 0.
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(SoundDataAccess::data(s)->byteSize, 0u);
  }
}

TEST(SoundWave, PcmIsAdoptedAsRead) {
  // Both ends of the 16-bit range and 1234 (0x04D2), whose two bytes differ, would expose a lost
  // sign, a clipped value or swapped bytes.
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  const Sound s                      = decode(pcm16Wave(2, 44100, samples));
  EXPECT_EQ(SoundDataAccess::samples16(s), samples);
}

// The length is whole frames times 1000 over the rate. For 88199 bytes of 16-bit mono that is
// 44099 frames, and 44099000 / 44100 rounds down to 999 ms. An unknown format or a rate that is
// not positive gives 0 instead of a division by zero.
TEST(SoundTimeLength, FramesOverRate) {
  struct Case {
    int32_t format;
    uint32_t byteSize;
    uint32_t frequency;
    uint64_t expected;
  };
  const Case cases[] = {
      {AL_FORMAT_MONO16, 88200, 44100, 1000},
      {AL_FORMAT_STEREO16, 44100u * 600u * 4u, 44100, 600000},
      {AL_FORMAT_MONO8, 22050, 22050, 1000},
      {AL_FORMAT_STEREO8, 22050, 22050, 500},
      {AL_FORMAT_MONO16, 88199, 44100, 999},                // both divisions round down
      {AL_FORMAT_MONO8, 4000000000u, 1, 4000000000000ull},  // 64-bit arithmetic
      {0, 88200, 44100, 0},
      {0x1200, 88200, 44100, 0},
      {AL_FORMAT_MONO16, 88200, 0, 0},
      {AL_FORMAT_MONO16, 88200, 0x80000000u, 0},  // negative as a signed rate
  };
  for (const auto& c : cases) {
    // Filled by hand with no samples behind it, so a length of hours needs no such buffer and the
    // result can rest on these three fields only.
    Sound::Data d;
    d.format    = c.format;
    d.byteSize  = c.byteSize;
    d.frequency = c.frequency;
    EXPECT_EQ(d.timeLength(), c.expected) << c.format << " " << c.byteSize << " " << c.frequency;
  }
  EXPECT_EQ(Sound().timeLength(), 0u);
  // The first row again, this time through the loader: 44100 mono samples are 88200 bytes.
  EXPECT_EQ(decode(pcm16Wave(1, 44100, std::vector<int16_t>(44100))).timeLength(), 1000u);
}

TEST(SoundValueSemantics, MovedNeverCopied) {
  // Checked at compile time, so giving Sound a copy or an assignment breaks the build here. A
  // variable that holds a clip cannot be given another one.
  static_assert(std::is_nothrow_move_constructible_v<Sound> || std::is_move_constructible_v<Sound>);
  static_assert(!std::is_copy_constructible_v<Sound>);
  static_assert(!std::is_copy_assignable_v<Sound>);
  static_assert(!std::is_move_assignable_v<Sound>);

  Sound a            = decode(pcm16Wave(1, 44100, {1, 2, 3}));
  // Taken before the move. Finding the same address in b proves that the data object changed hands
  // and was not duplicated.
  const auto* before = SoundDataAccess::data(a);
  Sound b(std::move(a));
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(SoundDataAccess::data(b), before);
  EXPECT_TRUE(Sound().isEmpty());
}

TEST(SoundFiles, PathConstructorsReadAndClose) {
  // The process id keeps test programs running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("vantor-sound-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "clip.wav").string();
  {
    const auto bytes = pcm16Wave(1, 44100, std::vector<int16_t>(441));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // loader opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  const std::u16string wide(path.begin(), path.end());

  const std::function<Sound()> loaders[] = {
      [&] { return Sound(path.c_str()); },
      [&] { return Sound(path); },
      [&] { return Sound(wide.c_str()); },
      [&] { return Sound(wide); },
  };
  for (const auto& load : loaders) {
    const vantor_kit::OpenFileWatch files(path);
    // The clip is still alive when leftOpen is asked, so the constructor itself must have closed
    // the file, not the destructor.
    const Sound s = load();
    // 441 frames at 44100 Hz are 10 ms.
    EXPECT_EQ(s.timeLength(), 10u);
    EXPECT_FALSE(files.leftOpen());
  }

  const auto missing = (dir / "missing.wav").string();
  try {
    Sound s(missing);
    ADD_FAILURE() << "a missing file loaded";
  } catch (const std::system_error& e) {
    // The code is compared and not the text. std::system_error is also a std::runtime_error, so
    // catching the base class would lose the code.
    EXPECT_EQ(e.code(), std::error_code(SystemErrc::UnableToOpenFile));
  }
  std::filesystem::remove_all(dir);
}

namespace {

// Lets a reader go forward only: any step back is a failure.
class ForwardOnly : public IDevice {
 public:
  explicit ForwardOnly(const std::vector<uint8_t>& bytes) : in(bytes) {}
  size_t read(void* dest, size_t count) override { return in.read(dest, count); }
  size_t size() const override { return in.size(); }
  uint8_t peek() override { return in.peek(); }
  size_t seek(size_t advance) override { return in.seek(advance); }
  // Records the failure without throwing, so the load runs on and the test can still report
  // whether the clip came out empty.
  size_t unget(size_t) override {
    ADD_FAILURE() << "stepped back";
    return 0;
  }

 private:
  MemReader in;
};

}  // namespace

TEST(SoundInput, ReadsForwardOnlyFromTheCurrentPosition) {
  // One clip for each kind of decoding, as PCM, ADPCM and Vorbis data may each be read in a
  // different way.
  const std::vector<uint8_t> files[] = {
      pcm16Wave(2, 44100, sineSamples(2, 44100, 100)),
      adPcmWave(1, 36, AdPcmBlock(1).header(0, 5, 3).codes(0, {1, 2, 3}).bytes(36)),
      vorbisSineClip(1, 22050, 2000),
  };
  for (const auto& file : files) {
    ForwardOnly in(file);
    EXPECT_FALSE(Sound(in).isEmpty());

    // A clip embedded after other bytes loads from where the stream stands.
    std::vector<uint8_t> embedded = {'j', 'u', 'n', 'k'};
    embedded.insert(embedded.end(), file.begin(), file.end());
    MemReader at(embedded);
    // Skips "junk". A loader that started from offset 0 would meet an unknown tag and return an
    // empty clip, which the next check catches.
    ASSERT_EQ(at.seek(4), 4u);
    EXPECT_FALSE(Sound(at).isEmpty());
  }
}
