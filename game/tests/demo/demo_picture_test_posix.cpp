// The demo's benchmark run pictured where its camera path ends, set against a reference picture
// committed beside this test. The run's frames are real lavapipe frames, so the comparison allows a
// little per pixel and a few pixels beyond that (animated things, edges a sub-pixel apart).
//
// After the demo's content changes on purpose, regenerate the reference with
//   BRISVELDAN_UPDATE_REFERENCE=1 tools/run-test 'DemoPicture.PathEnds*'
#include "demorun.h"
#include "picturediff.h"
#include "testpaths.h"

#include <Vantor/formats/pixmap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using demorun::BuildTreeFolder;
using demorun::contains;
using demorun::kFirstRunSettings;
using demorun::linesOf;
using demorun::Picture;
using demorun::PictureDifference;
using demorun::ProgramRun;

// A quarter of the window each way: a small file, and an edge pixel's neighbours soften it.
constexpr uint32_t kShrink          = 4;
constexpr int kTolerance            = 24;
constexpr double kAllowedDifference = 0.02;
const fs::path kReferences          = fs::path(TestPaths::sourceDir()) / "game/tests/demo";

Picture flat(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  Picture p;
  p.w = w;
  p.h = h;
  for (uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
  return p;
}

TEST(PictureDiff, ComparesColourChannelsAgainstTheTolerance) {
  struct Case {
    const char* what;
    int channel;  // the channel of pixel (1, 0) changed, or -1 for none
    int delta;
    bool sameSize;
    size_t differing;
    int largest;
  };
  const Case cases[] = {
      {"identical", -1, 0, true, 0, 0},
      {"red at the tolerance", 0, kTolerance, true, 0, kTolerance},
      {"blue one past it", 2, kTolerance + 1, true, 1, kTolerance + 1},
      {"green below, the other way", 1, -(kTolerance + 1), true, 1, kTolerance + 1},
      {"alpha only", 3, 200, true, 0, 0},
      {"another size", -1, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture expected = flat(3, 2, 100, 120, 140, 40);
    Picture actual         = c.sameSize ? expected : flat(2, 3, 100, 120, 140, 40);
    if (c.channel >= 0) actual.at(1, 0)[c.channel] = uint8_t(actual.at(1, 0)[c.channel] + c.delta);
    const PictureDifference d = demorun::comparePictures(actual, expected, kTolerance);
    EXPECT_EQ(d.sameSize, c.sameSize);
    EXPECT_EQ(d.differing, c.differing);
    EXPECT_EQ(d.largest, c.largest);
    if (!c.sameSize) {
      EXPECT_EQ(d.fraction(), 1.0) << "pictures of different sizes never pass";
      continue;
    }
    EXPECT_EQ(d.total, 6u);
    ASSERT_EQ(d.diff.w, 3u);
    ASSERT_EQ(d.diff.h, 2u);
    // The changed pixel shows red beyond the tolerance, grey within; an unchanged one black.
    const uint8_t* changed = d.diff.at(1, 0);
    if (c.differing == 1) {
      EXPECT_EQ(std::vector<uint8_t>(changed, changed + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    } else {
      const uint8_t grey = uint8_t(std::min(255, c.largest * 4));
      EXPECT_EQ(std::vector<uint8_t>(changed, changed + 4), (std::vector<uint8_t>{grey, grey, grey, 255}));
    }
    const uint8_t* same = d.diff.at(0, 1);
    EXPECT_EQ(std::vector<uint8_t>(same, same + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
  }
}

TEST(PictureDiff, ShrinksByRoundedBlockAverages) {
  // 5 x 3 by 2: two blocks of the first two rows; the fifth column and third row are left out.
  Picture p                = flat(5, 3, 0, 0, 0, 7);
  const uint8_t left[4][3] = {{10, 0, 255}, {11, 0, 255}, {10, 1, 0}, {10, 0, 0}};
  const uint32_t xy[4][2]  = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) std::copy(left[i], left[i] + 3, p.at(xy[i][0], xy[i][1]));
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 2; x < 4; ++x) p.at(x, y)[1] = 200;
  p.at(4, 0)[0] = p.at(0, 2)[0] = 255;  // outside every block
  const Picture s               = demorun::shrunk(p, 2);
  ASSERT_EQ(s.w, 2u);
  ASSERT_EQ(s.h, 1u);
  // (10 + 11 + 10 + 10) / 4 = 10.25 -> 10; 1 / 4 -> 0; 510 / 4 = 127.5 -> 128; alpha made opaque.
  EXPECT_EQ(std::vector<uint8_t>(s.at(0, 0), s.at(0, 0) + 4), (std::vector<uint8_t>{10, 0, 128, 255}));
  EXPECT_EQ(std::vector<uint8_t>(s.at(1, 0), s.at(1, 0) + 4), (std::vector<uint8_t>{0, 200, 0, 255}));
  // A factor of zero keeps the picture's size.
  const Picture same = demorun::shrunk(p, 0);
  EXPECT_EQ(same.w, 5u);
  EXPECT_EQ(same.h, 3u);
  EXPECT_EQ(same.at(4, 0)[0], 255);
}

// What a frame of the demo shows whatever its content grows into: light enough to see, and the
// lit sandy floor filling a good part of it (never a black or sky-only picture).
void expectShowsTheRoom(const Picture& pic, const std::string& which) {
  SCOPED_TRACE(which);
  ASSERT_GT(pic.w, 0u);
  EXPECT_GT(demorun::meanBrightness(pic), 40.0);
  size_t floor = 0;
  for (uint32_t y = 0; y < pic.h; ++y)
    for (uint32_t x = 0; x < pic.w; ++x) {
      const uint8_t* p = pic.at(x, y);
      if (p[0] > p[2] + 24 && p[0] > 96) ++floor;
    }
  EXPECT_GT(double(floor) / double(size_t(pic.w) * pic.h), 0.10) << "too little of the floor in sight";
}

class DemoPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo         = new BuildTreeFolder("picture-installation");
    writerResult = demorun::writeDemo(demo->path());
  }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  void SetUp() override {
    if (demorun::noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
    ASSERT_EQ(writerResult.exitCode, 0) << writerResult.err;
  }

  // The benchmark run with its picture asked for at `picture`. Software rendering on a busy
  // machine may take a second a frame.
  static ProgramRun runWithPicture(const fs::path& picture, demorun::Screen screen,
                                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-g", demo->root(), "-window", "-nomenu", "-benchmark", "ci"};
    args.insert(args.end(), extra.begin(), extra.end());
    return demorun::runProgram(args, game_kit::kNeverClose, std::chrono::seconds(600),
                               {{"BRISVELDAN_BENCHMARK_PICTURE", picture.string()}}, {}, {}, screen);
  }

  static inline BuildTreeFolder* demo = nullptr;
  static inline game_kit::ChildResult writerResult;
};

// Each shadow technique the demo runs has its own reference: the default cascades, and the
// virtual shadow maps (with the validation layer, whose messages would be error lines).
// The path ends looking at the guide, who stands in the middle of the room: a frame that culls him
// away (as an occlusion test that hid whatever spans several tiles of its depth pyramid once did)
// misses the tall shape in the middle of the picture.
struct Technique {
  const char* what;
  std::vector<std::string> extra;
  const char* reference;
};
const Technique kTechniques[] = {
    {"default shadows", {}, "demo_last_frame.png"},
    {"virtual shadow maps", {"-vsm", "1", "-validation"}, "demo_last_frame_vsm.png"},
};

TEST_F(DemoPicture, PathEndsOnTheReferencePicture) {
  std::vector<Picture> frames;
  for (const Technique& t : kTechniques) {
    SCOPED_TRACE(t.what);
    BuildTreeFolder out("picture");
    const fs::path file = out.path() / "last-frame.png";
    const ProgramRun r  = runWithPicture(file, demorun::Screen::Whole, t.extra);
    ASSERT_EQ(r.child.signal, 0) << r.describe();
    ASSERT_EQ(r.child.exitCode, 0) << r.describe();
    EXPECT_EQ(r.errorLines(), std::vector<std::string>{kFirstRunSettings}) << r.describe();
    // Written after the report and before the end the run makes by itself.
    const std::vector<std::string> log = linesOf(r.log);
    const auto written = std::find(log.begin(), log.end(), "Benchmark picture: " + file.string());
    ASSERT_NE(written, log.end()) << r.describe();
    ASSERT_NE(written, log.begin());
    EXPECT_EQ(written[-1].rfind("Benchmark: low 1% = ", 0), 0u) << r.describe();
    ASSERT_NE(written + 1, log.end());
    EXPECT_EQ(written[1], "Exiting benchmark");

    const Vantor::Pixmap frame(file.string());
    std::printf("[ demo ] %s: last frame %ux%u\n", t.what, frame.w(), frame.h());
    const Picture actual = demorun::shrunk(demorun::pictureOf(frame), kShrink);
    expectShowsTheRoom(actual, "this run's frame");
    if (HasFailure()) return;
    frames.push_back(actual);

    const fs::path reference = kReferences / t.reference;
    const char* update       = std::getenv("BRISVELDAN_UPDATE_REFERENCE");
    if (update != nullptr && std::string(update) == "1") {
      demorun::pixmapOf(actual).save(reference.string().c_str());
      std::printf("[ demo ] reference picture written to %s\n", reference.string().c_str());
      continue;
    }
    ASSERT_TRUE(fs::exists(reference))
        << "no reference picture " << reference << "; write one with BRISVELDAN_UPDATE_REFERENCE=1";
    const Picture expected = demorun::pictureOf(Vantor::Pixmap(reference.string()));
    expectShowsTheRoom(expected, "the reference");

    const PictureDifference d = demorun::comparePictures(actual, expected, kTolerance);
    std::printf("[ demo ] %zu of %zu pixels beyond the tolerance, largest difference %d\n", d.differing,
                d.total, d.largest);
    if (d.sameSize && d.fraction() <= kAllowedDifference) continue;
    const std::string stem   = fs::path(t.reference).stem().string();
    const fs::path actualOut = fs::current_path() / (stem + ".actual.png");
    const fs::path diffOut   = fs::current_path() / (stem + ".diff.png");
    demorun::pixmapOf(actual).save(actualOut.string().c_str());
    if (d.sameSize) demorun::pixmapOf(d.diff).save(diffOut.string().c_str());
    std::ostringstream why;
    if (!d.sameSize)
      why << "the picture is " << actual.w << "x" << actual.h << ", the reference " << expected.w << "x"
          << expected.h;
    else
      why << d.differing << " of " << d.total << " pixels differ by more than " << kTolerance << " (at most "
          << kAllowedDifference * 100 << "% may)";
    why << "\nthis run's picture: " << actualOut.string();
    if (d.sameSize) why << "\nthe difference: " << diffOut.string();
    why << "\nif the change is meant, regenerate the reference with BRISVELDAN_UPDATE_REFERENCE=1";
    ADD_FAILURE() << why.str();
  }
  // The virtual pages draw a shadow near the far wall that the cascades leave out: a run that
  // silently fell back to the default technique would draw the first picture again.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_GT(demorun::comparePictures(frames[1], frames[0], kTolerance).largest, kTolerance)
      << "the virtual-shadow frame is the default one";
}

// A picture that cannot be written is an error line; the run still reports and ends by itself.
TEST_F(DemoPicture, UnwritablePictureIsAnErrorAndTheRunStillEnds) {
  BuildTreeFolder out("picture-unwritable");
  const fs::path file = out.path() / "no-such-folder" / "last-frame.png";
  // No picture is written, so none is compared: the run needs no more than the others.
  const ProgramRun r  = runWithPicture(file, demorun::Screen::Quarter);
  ASSERT_EQ(r.child.signal, 0) << r.describe();
  EXPECT_EQ(r.child.exitCode, 0) << r.describe();
  const std::vector<std::string> errors = r.errorLines();
  ASSERT_EQ(errors.size(), 2u) << r.describe();
  EXPECT_EQ(errors[0], kFirstRunSettings);
  EXPECT_EQ(errors[1].rfind("unable to write benchmark picture \"" + file.string() + "\": ", 0), 0u)
      << errors[1];
  EXPECT_TRUE(contains(r.log, "\nExiting benchmark\n")) << r.describe();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(r.crash) << r.describe();
}

}  // namespace
