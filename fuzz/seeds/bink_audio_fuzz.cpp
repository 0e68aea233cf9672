// Seed corpus: one track per codec, channel count and rate, with sections of one to three blocks.
#include <fstream>
#include <string>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/memoryinput.h>
#include <game_kit/bink/openvideo.h>

// Writes one seed per track layout into the folder given as the first argument. A layout is opened
// as a video first, so that the audio blocks are built with the frame length, band count, channel
// count and transform kind that the decoder itself worked out for it.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  using namespace BinkKit;
  const TrackLayout tracks[] = {{22050, 0}, {44100, 0x2000}, {44100, 0x3000}, {11025, 0x1000}, {48000, 0}};
  int n                      = 0;
  for (const TrackLayout& t : tracks) {
    FileLayout layout;
    layout.tracks = {t};
    OpenVideo v(layout);
    const Bink::Video::AudioCtx& ctx = v.video.aud[0];
    // Rate and flags go in low byte first, so 48000 (0xBB80) becomes 80 BB; a rate has to stay
    // below 65536.
    std::vector<uint8_t> out         = {uint8_t(t.sampleRate), uint8_t(t.sampleRate >> 8), uint8_t(t.flags),
                                        uint8_t(t.flags >> 8)};
    for (int blocks = 1; blocks <= 3; ++blocks) {
      std::vector<BitWriter> written(blocks);
      for (int b = 0; b < blocks; ++b) {
        std::vector<AudioChannel> chans;
        for (int ch = 0; ch < ctx.channelsCnt; ++ch)
          chans.push_back(randomAudioChannel(ctx.frameLen, ctx.numBands, uint32_t(n * 10 + b * 2 + ch), 4));
        writeAudioBlock(written[b], ctx.isDct, chans);
      }
      const auto sec = writeAudioSection(written);
      // The two-byte length, low byte first, marks where one section ends and the next begins.
      out.push_back(uint8_t(sec.size()));
      out.push_back(uint8_t(sec.size() >> 8));
      out.insert(out.end(), sec.begin(), sec.end());
    }
    std::ofstream f(std::string(argv[1]) + "/track" + std::to_string(n++), std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  }
  return 0;
}
