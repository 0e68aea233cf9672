/*
 * Checks how Video opens a Bink container and hands out its frames, using small files built in
 * memory. The helpers give each plane of a frame one flat value, so a single pixel tells which
 * frame and plane was decoded. The tests open such a layout through OpenVideo, or patch the
 * written bytes and look at the error. Frames are read in order through nextFrame, which shares
 * two slots and a counter, and several tests depend on what an earlier call left in a slot.
 */
#include <gtest/gtest.h>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>

using namespace BinkKit;
using Bink::Video;

namespace {

std::vector<uint8_t> fillSection(uint32_t w, uint32_t h, int y, int u, int v, bool alpha = false, int a = 0) {
  SectionLayout s;
  s.alpha = uniformRows(lumaGeometry(w, h), fillBlock(a));
  s.y     = uniformRows(lumaGeometry(w, h), fillBlock(y));
  s.u     = uniformRows(chromaGeometry(w, h), fillBlock(u));
  s.v     = uniformRows(chromaGeometry(w, h), fillBlock(v));
  return writeVideoSection(w, h, alpha, s);
}

// Frame f holds 10 + f in luma and 20 + f and 30 + f in the chroma planes, so frame 2 reads 12, 22
// and 32. The sections are built for the layout's default size; a test that changes width or
// height must build them again.
FileLayout fillFrames(int count) {
  FileLayout layout;
  for (int f = 0; f < count; ++f) {
    FrameLayout frame;
    frame.video = fillSection(layout.width, layout.height, 10 + f, 20 + f, 30 + f);
    layout.frames.push_back(frame);
  }
  return layout;
}

std::string constructionError(const std::vector<uint8_t>& bytes) {
  MemoryInput in(bytes);
  try {
    Video v(&in);
  } catch (const Bink::VideoDecodingException& e) {
    // The prefix keeps a decoding exception from equalling an expected plain message, so a
    // comparison checks the kind of error as well as its text.
    return std::string("decoding exception: ") + e.what();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "opened";
}

TEST(BinkContainer, HeaderTracksAndIndexGiveTheVideosProperties) {
  FileLayout layout = fillFrames(3);
  layout.width = 40, layout.height = 24, layout.fpsNum = 30000, layout.fpsDen = 1001;
  for (int f = 0; f < 3; ++f) layout.frames[f].video = fillSection(40, 24, 10 + f, 20 + f, 30 + f);
  // The expectations below tie 0x2000 to a second channel and 0x1000 to the DCT; 0x0400 and 0x0001
  // must not change either answer.
  layout.tracks        = {{22050, 0x0400}, {44100, 0x2000 | 0x1000 | 0x0001}, {11025, 0x1000}};
  layout.gap           = {0xDE, 0xAD, 0xBE, 0xEF, 0x42, 0x42, 0x42};
  layout.frames[1].key = true;
  // Each packet is shorter than four bytes, so no audio is decoded and the pictures behind it must
  // still come out right.
  for (auto& f : layout.frames) f.audio = {{1, 2}, {}, {9}};
  const auto bytes = writeFile(layout);
  OpenVideo v(bytes);
  EXPECT_EQ(v.video.frameCount(), 3u);
  EXPECT_EQ(v.video.fps().num, 30000u);
  EXPECT_EQ(v.video.fps().den, 1001u);
  ASSERT_EQ(v.video.audioCount(), 3u);
  EXPECT_EQ(v.video.audio(0).sampleRate, 22050);
  EXPECT_TRUE(v.video.audio(0).isMono);
  EXPECT_FALSE(v.video.aud[0].isDct);
  EXPECT_EQ(v.video.audio(1).sampleRate, 44100);
  EXPECT_FALSE(v.video.audio(1).isMono);
  EXPECT_TRUE(v.video.aud[1].isDct);
  EXPECT_TRUE(v.video.audio(2).isMono);
  EXPECT_TRUE(v.video.aud[2].isDct);

  const size_t idx = indexOffset(3);
  for (int f = 0; f < 3; ++f) {
    const uint32_t entry = getU32(bytes, idx + 4 * f);
    // Bit 0 of an entry is a flag and not part of the position, so it is masked off; the last
    // frame has no following entry and runs to the end of the file.
    const uint32_t next  = f == 2 ? uint32_t(bytes.size()) : getU32(bytes, idx + 4 * f + 4) & ~1u;
    EXPECT_EQ(v.video.index[f].pos, entry & ~1u);
    EXPECT_EQ(v.video.index[f].size, next - (entry & ~1u));
    EXPECT_EQ(v.video.index[f].keyFrame, f != 2);
  }
  for (int f = 0; f < 3; ++f) {
    const Bink::Frame& fr = v.video.nextFrame();
    EXPECT_EQ(fr.plane(0).at(39, 23), 10 + f);
    EXPECT_EQ(fr.plane(1).at(0, 0), 20 + f);
    EXPECT_EQ(fr.plane(2).at(19, 11), 30 + f);
  }
}

TEST(BinkContainer, BrokenHeadersAreRefusedWithTheirMessages) {
  const auto good = writeFile(fillFrames(2));
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    const char* message;
  };
  const size_t idx   = indexOffset(0);
  // In the index rows, 0x40000000 entries of four bytes make 2^32 bytes, which is 0 in 32-bit
  // arithmetic. A second entry that is the first with its flag bit set has the same position, so
  // frame 0 would be empty, and an entry at the file size leaves the last frame no bytes.
  const Case cases[] = {
      {"revision h", [](auto& b) { b[3] = 'h'; }, "invalid codec"},
      {"revision k", [](auto& b) { b[3] = 'k'; }, "invalid codec"},
      {"other signature", [](auto& b) { b[0] = 'R'; }, "invalid codec"},
      {"largest frame above file size", [](auto& b) { putU32(b, 12, uint32_t(b.size()) + 1); },
       "invalid header: largest frame size greater than file size"},
      {"largest frame wraps the file size",
       [](auto& b) {
         // Eight more than 0xFFFFFFFF wraps to 7 in 32 bits, so a file size reckoned that way is
         // below the largest frame of 8.
         putU32(b, 4, 0xFFFFFFFF);
         putU32(b, 12, 8);
       },
       "invalid header: largest frame size greater than file size"},
      {"fps numerator 0",
       [](auto& b) {
         putU32(b, 28, 0);
         putU32(b, 32, 1);
       },
       "invalid header: invalid fps (0 / 1)"},
      {"fps denominator 0",
       [](auto& b) {
         putU32(b, 28, 25);
         putU32(b, 32, 0);
       },
       "invalid header: invalid fps (25 / 0)"},
      {"width 0", [](auto& b) { putU32(b, 20, 0); }, "invalid header: invalid video size (0 x 16)"},
      {"height above 4096", [](auto& b) { putU32(b, 24, 4097); },
       "invalid header: invalid video size (16 x 4097)"},
      {"257 tracks", [](auto& b) { putU32(b, 40, 257); }, "invalid header: too many audio tracks (257)"},
      {"index larger than the file", [](auto& b) { putU32(b, 8, 0x40000000); }, "invalid frame index table"},
      {"second entry equals the first", [idx](auto& b) { putU32(b, idx + 4, getU32(b, idx) | 1); },
       "invalid frame index table"},
      {"last entry at the file size", [idx](auto& b) { putU32(b, idx + 4, uint32_t(b.size())); },
       "invalid frame index table"},
      {"file cut inside the index", [idx](auto& b) { b.resize(idx + 2); }, "memory source: read past end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.patch(bytes);
    EXPECT_EQ(constructionError(bytes), c.message);
  }
}

TEST(BinkContainer, AFileWithoutFramesOpens) {
  OpenVideo v(fillFrames(0));
  EXPECT_EQ(v.video.frameCount(), 0u);
  const Bink::Frame& f = v.video.nextFrame();
  EXPECT_EQ(&f, &v.video.frames[0]);
  EXPECT_EQ(v.video.currentFrame(), 0u);
}

TEST(BinkContainer, PlanesAndSlotsFollowTheVideoSize) {
  FileLayout layout;
  layout.width = 33, layout.height = 17;
  layout.tracks = {{22050, 0}, {22050, 0}};
  OpenVideo v(layout);
  for (const Bink::Frame& f : v.video.frames) {
    // Luma and alpha are stored in whole 16-pixel blocks: 33 x 17 becomes 48 x 32, while w and h
    // keep the visible size.
    for (int p : {0, 3}) {
      EXPECT_EQ(f.plane(p).w, 33u);
      EXPECT_EQ(f.plane(p).h, 17u);
      EXPECT_EQ(f.plane(p).strd, 48u);
      EXPECT_EQ(f.plane(p).dat.size(), 48u * 32);
    }
    // The chroma grid is three blocks wide and two high, wider than half the picture.
    for (int p : {1, 2}) {
      // Visible chroma is rounded down, 33 / 2 = 16 and 17 / 2 = 8. Three blocks of 8 make 24
      // pixels, and the stride goes up to 32, the next multiple of 16.
      EXPECT_EQ(f.plane(p).w, 16u);
      EXPECT_EQ(f.plane(p).h, 8u);
      EXPECT_EQ(f.plane(p).strd, 32u);
      EXPECT_EQ(f.plane(p).dat.size(), 32u * 16);
    }
    // Buffers start at zero, and a luma-only frame that is the first in its slot shows this zero
    // as its chroma.
    for (const auto& p : f.planes)
      EXPECT_TRUE(std::all_of(p.dat.begin(), p.dat.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(f.aud.size(), 2u);
  }
  FileLayout even;
  even.width = 640, even.height = 480;
  OpenVideo e(even);
  EXPECT_EQ(e.video.frames[0].plane(1).strd, 320u);
  EXPECT_EQ(e.video.frames[0].plane(1).dat.size(), 320u * 240);
}

TEST(BinkContainer, ChromaOfSizesOneAboveAMultipleOf32DecodesItsWholeGrid) {
  FileLayout layout;
  layout.width = 33, layout.height = 33;
  FrameLayout f;
  f.video = fillSection(33, 33, 1, 2, 3);
  layout.frames.push_back(f);
  OpenVideo v(layout);
  const Bink::Frame::Plane& u = v.video.nextFrame().plane(1);
  // The visible chroma is 16 x 16, but the grid has three blocks each way, 24 x 24. (23, 23) is
  // the last pixel of that grid, so a buffer sized from half the picture would be too small for
  // the decoder's writes.
  EXPECT_EQ(u.at(23, 23), 2);
}

// Frame n goes to slot n % 2, so a reference stays good through the next call and is overwritten
// by the one after it.
TEST(BinkContainer, FramesAlternateBetweenTwoSlots) {
  OpenVideo v(fillFrames(3));
  EXPECT_EQ(&v.video.nextFrame(), &v.video.frames[0]);
  EXPECT_EQ(&v.video.nextFrame(), &v.video.frames[1]);
  const Bink::Frame& third = v.video.nextFrame();
  EXPECT_EQ(&third, &v.video.frames[0]);
  EXPECT_EQ(v.video.frames[1].plane(0).at(0, 0), 11);  // still valid: the call before
  EXPECT_EQ(third.plane(0).at(0, 0), 12);
  // Past the end: nothing decoded, the counter stays, the last slot comes back.
  EXPECT_EQ(&v.video.nextFrame(), &third);
  EXPECT_EQ(v.video.currentFrame(), 3u);
}

TEST(BinkContainer, PacketSectionsAndTheirErrors) {
  FileLayout layout = fillFrames(3);
  layout.tracks     = {{22050, 0}};
  BitWriter block;
  // One channel and no DCT match the track's flags of 0. A block of 1024 values yields 960
  // samples, the other 64 being the overlap.
  writeAudioBlock(block, false, {randomAudioChannel(1024, 23, 7)});
  layout.frames[0].audio = {writeAudioSection({block})};
  layout.frames[1].audio = {writeAudioSection({block})};
  layout.frames[2].audio = {{1, 2, 3}};
  OpenVideo v(layout);
  EXPECT_EQ(v.video.nextFrame().audio(0).size(), 960u);
  EXPECT_EQ(v.video.nextFrame().audio(0).size(), 960u);
  // Fewer than 4 bytes: skipped, and the slot's old samples are gone.
  const Bink::Frame& f = v.video.nextFrame();
  EXPECT_TRUE(f.audio(0).empty());
  EXPECT_EQ(f.plane(0).at(0, 0), 12);
}

TEST(BinkContainer, PacketErrorsAndTheFrameCounter) {
  // change edits the layout before it is written, so the index agrees with the contents; patch
  // edits the finished bytes. An empty message stands for a text that depends on the packet size
  // and is put together after writing.
  struct Case {
    const char* name;
    std::function<void(FileLayout&)> change;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::string message;
    bool decodingError;
  };
  const Case cases[] = {
      {"audio size beyond the packet",
       [](FileLayout& s) {
         s.frames[1].audio = {{1, 2, 3, 4, 5, 6}};
       },
       [](std::vector<uint8_t>& b) {
         const uint32_t pos = getU32(b, indexOffset(1) + 4) & ~1u;
         putU32(b, pos, 5000);
       },
       "", false},
      {"empty video section", [](FileLayout& s) { s.frames[1].video.clear(); }, nullptr, "io error", false},
      {"file ends inside the frame", [](FileLayout&) {},
       [](std::vector<uint8_t>& b) { b.resize((getU32(b, indexOffset(1) + 4) & ~1u) + 10); },
       "memory source: read past end", false},
      {"bad block type",
       [](FileLayout& s) {
         BlockCode bad = fillBlock(0);
         // Type 11 is refused in the luma plane, so the section can leave the chroma out.
         bad.type      = 11;
         SectionLayout sec;
         sec.y             = uniformRows(lumaGeometry(16, 16), bad);
         sec.chroma        = false;
         s.frames[1].video = writeVideoSection(16, 16, false, sec);
       },
       nullptr, "not implemented block type", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileLayout layout = fillFrames(3);
    layout.tracks     = {{22050, 0}};
    for (auto& f : layout.frames) f.audio = {{}};
    c.change(layout);
    auto bytes = writeFile(layout);
    if (c.patch) c.patch(bytes);
    std::string message = c.message;
    if (message.empty()) {
      // The reported remainder equals the whole packet, from one index entry to the next, so it
      // still includes the audio size field itself.
      const uint32_t pos  = getU32(bytes, indexOffset(1) + 4) & ~1u;
      const uint32_t next = getU32(bytes, indexOffset(1) + 8) & ~1u;
      message = "audio size in header (5000) > size of packet left (" + std::to_string(next - pos) + ")";
    }
    OpenVideo v(bytes);
    v.video.nextFrame();
    try {
      v.video.nextFrame();
      ADD_FAILURE() << "no error";
    } catch (const Bink::VideoDecodingException& e) {
      EXPECT_TRUE(c.decodingError);
      EXPECT_EQ(e.what(), message);
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(c.decodingError);
      EXPECT_EQ(e.what(), message);
    }
    // A decoding error moves on to the next frame; any other error leaves the counter.
    EXPECT_EQ(v.video.currentFrame(), c.decodingError ? 2u : 1u);
    if (c.decodingError) {
      EXPECT_EQ(v.video.nextFrame().plane(0).at(0, 0), 12);
    }
  }
}

TEST(BinkContainer, SectionLayoutWithAlphaAndLumaOnly) {
  FileLayout layout = fillFrames(0);
  layout.flags      = Video::BINK_FLAG_ALPHA;
  FrameLayout a;
  a.video = fillSection(16, 16, 1, 2, 3, true, 4);
  layout.frames.push_back(a);
  OpenVideo v(layout);
  const Bink::Frame& f = v.video.nextFrame();
  EXPECT_EQ(f.plane(0).at(15, 15), 1);
  EXPECT_EQ(f.plane(1).at(7, 7), 2);
  EXPECT_EQ(f.plane(2).at(7, 7), 3);
  EXPECT_EQ(f.plane(3).at(15, 15), 4);

  // Frames 1 and 2 carry luma only: each keeps the chroma its slot held.
  FileLayout mono = fillFrames(3);
  for (int f = 1; f < 3; ++f) {
    SectionLayout s;
    s.y                  = uniformRows(lumaGeometry(16, 16), fillBlock(50 + f));
    s.chroma             = false;
    mono.frames[f].video = writeVideoSection(16, 16, false, s);
  }
  OpenVideo m(mono);
  m.video.nextFrame();
  const Bink::Frame& f1 = m.video.nextFrame();
  EXPECT_EQ(f1.plane(0).at(0, 0), 51);
  // Frame 1 is the first in slot 1, so its chroma is still the initial zero; frame 2 shares slot 0
  // with frame 0 and shows that frame's 20 and 30.
  EXPECT_EQ(f1.plane(1).at(0, 0), 0);
  const Bink::Frame& f2 = m.video.nextFrame();
  EXPECT_EQ(f2.plane(0).at(0, 0), 52);
  EXPECT_EQ(f2.plane(1).at(0, 0), 20);
  EXPECT_EQ(f2.plane(2).at(0, 0), 30);
}

TEST(BinkContainer, ASectionCutInsideAPlaneEndsInIoError) {
  const std::vector<uint8_t> full = fillSection(16, 16, 1, 2, 3);
  for (size_t cut : {size_t(2), size_t(4), size_t(9), full.size() - 4}) {
    SCOPED_TRACE(cut);
    FileLayout layout = fillFrames(1);
    // The section is shortened before the file is written, so the index agrees with its new
    // length. The packet can be read in full and the data runs out inside the section, which gives
    // the io error instead of the source's read past end.
    layout.frames[0].video.assign(full.begin(), full.begin() + cut);
    OpenVideo v(layout);
    try {
      v.video.nextFrame();
      ADD_FAILURE() << "no error";
    } catch (const Bink::VideoDecodingException& e) {
      ADD_FAILURE() << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "io error");
    }
  }
}

}  // namespace
