/*
 * Makes sine samples and turns 16-bit samples into an Ogg Vorbis stream in memory. Samples come in
 * interleaved, are split per channel for the analysis, come back as packets, are packed into Ogg
 * pages and end up in one byte vector. The three header packets go first, then the audio, and an
 * empty write closes the stream so that the encoder gives out what it still holds.
 */
#include "soundvorbisclip.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace VantorKit {

std::vector<int16_t> sineSamples(unsigned channels, uint32_t rate, size_t frames, double tone,
                                 double amplitude) {
  std::vector<int16_t> out(frames * channels);
  for (size_t f = 0; f < frames; ++f) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * tone * double(f) / double(rate));
    for (unsigned c = 0; c < channels; ++c) out[f * channels + c] = int16_t(std::lround(v));
  }
  return out;
}

namespace {

// The page points into the stream state's own buffers, which the next libogg call on it may reuse,
// so the bytes are copied at once.
void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> encodeVorbis(unsigned channels, uint32_t rate, const std::vector<int16_t>& samples) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, long(channels), long(rate), 0.3f) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbis encoder refused the format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5eed);

  std::vector<uint8_t> out;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // The flush ends the header pages early, as Vorbis requires the first audio packet to start on a
  // fresh page.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) appendPage(out, page);

  const size_t frames = samples.size() / channels;
  const size_t step   = 1024;
  for (size_t at = 0;; at += step) {
    // For 11025 frames this gives ten steps of 1024, one of 785 and then 0, which ends the loop
    // after the last blocks are drained.
    const size_t n = at < frames ? std::min(step, frames - at) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t f = 0; f < n; ++f)
        for (unsigned c = 0; c < channels; ++c)
          buffer[c][f] = float(samples[(at + f) * channels + c]) / 32768.f;
    }
    vorbis_analysis_wrote(&vd, int(n));  // 0 marks the end of the stream
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) appendPage(out, page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &page) != 0) appendPage(out, page);

  // The info struct is cleared last because the analysis state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> vorbisSineClip(unsigned channels, uint32_t rate, size_t frames) {
  return encodeVorbis(channels, rate, sineSamples(channels, rate, frames));
}

}  // namespace VantorKit
