/*
 * Checks how archives are dated, ordered and mounted, and how their files are then read by name.
 * The first tests call static helpers directly; the others write archives and loose files into the
 * fixture's game folder, start the device and resources, and mount, with archives going ahead of
 * the work folder. The static calls work on the one live Resources object, so mounting again from
 * scratch takes a new object.
 */
#include "gamegpu.h"

#include <game_kit/logcapture.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/vdf_builder.h>

#include <Vantor/utility/textcodec.h>
#include <skarda/archive.h>
#include <skarda/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using gamegpu::GameGpu;
using Archive = Resources::Archive;
using skarda_kit::dos_time;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

const uint32_t kOld = dos_time(2000, 1, 1);
const uint32_t kMid = dos_time(2001, 1, 1);
const uint32_t kNew = dos_time(2002, 1, 1);

std::vector<std::byte> vdf(uint32_t time, std::vector<VdfItem> files) {
  return VdfBuilder(std::move(files)).timestamp(time).build();
}

std::u16string u16(std::string_view s) {
  return Vantor::TextCodec::toUtf16(s);
}
std::string u8(std::u16string_view s) {
  return Vantor::TextCodec::toUtf8(s);
}

std::string fileText(std::string_view name) {
  const auto bytes = Resources::getFileData(name);
  return std::string(bytes.begin(), bytes.end());
}

// The word is widened without its sign: bytes ff ff ff fe give 4278190079, which stays apart from
// -1, the answer for a missing file. A file too short to hold the word gives 0.
TEST(ResourcesScan, TimestampIsTheWordAtOffset280ZeroExtended) {
  skarda_kit::HostFolder host;
  std::string full(296, '\0');
  const uint8_t word[4] = {0xff, 0xff, 0xff, 0xfe};
  std::memcpy(&full[280], word, 4);
  host.file("full.vdf", full).file("short.vdf", std::string(10, 'x'));
  const auto path = [&](std::string_view n) { return u16((host / n).string()); };

  EXPECT_EQ(Resources::vdfTimestamp(path("full.vdf")), int64_t(0xfeffffffu));
  EXPECT_EQ(Resources::vdfTimestamp(path("short.vdf")), 0);
  EXPECT_EQ(Resources::vdfTimestamp(path("missing.vdf")), -1);

  const auto built = vdf(kMid, {VdfItem::file("A.TXT", "a")});
  host.file("built.vdf", gamegpu::text(built));
  EXPECT_EQ(Resources::vdfTimestamp(path("built.vdf")), int64_t(kMid));
}

// Sort keys in turn: mods ahead of plain archives, then the greater time, then the greater found
// number. When filtering, a mod stays if its path ends with one of the entries, compared with
// regard to case, so the entry c.mod also keeps /D/xc.mod and an empty entry matches all mods.
// Plain archives are not filtered.
TEST(ResourcesOrder, ModsFirstThenNewestThenLaterFound) {
  const auto a = [](std::string name, int64_t time, uint16_t ord) {
    return Archive{u16(name), time, ord, name.ends_with(".mod")};
  };
  struct Case {
    const char* what;
    std::vector<Archive> in;
    std::vector<std::string> modvdfs;
    bool filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no mod ini drops every mod",
       {a("/D/a.vdf", 1000, 0), a("/D/b.vdf", 2000, 1), a("/D/c.mod", 500, 2)},
       {},
       true,
       {"/D/b.vdf", "/D/a.vdf"}},
      {"a mod ini without VDF keeps them, first",
       {a("/D/a.vdf", 1000, 0), a("/D/b.vdf", 2000, 1), a("/D/c.mod", 500, 2)},
       {},
       false,
       {"/D/c.mod", "/D/b.vdf", "/D/a.vdf"}},
      {"equal times: found later first",
       {a("/D/x.vdf", 7, 0), a("/D/y.vdf", 7, 1), a("/D/z.vdf", 7, 2)},
       {},
       true,
       {"/D/z.vdf", "/D/y.vdf", "/D/x.vdf"}},
      {"unopenable sorts last in its group",
       {a("/D/bad.vdf", -1, 0), a("/D/good.vdf", 0, 1), a("/D/bad.mod", -1, 2), a("/D/good.mod", 5, 3)},
       {},
       false,
       {"/D/good.mod", "/D/bad.mod", "/D/good.vdf", "/D/bad.vdf"}},
      {"the entry c.mod keeps /c.mod and xc.mod",
       {a("/D/c.mod", 1, 0), a("/D/xc.mod", 2, 1), a("/D/d.mod", 3, 2), a("/D/v.vdf", 4, 3)},
       {"c.mod"},
       true,
       {"/D/xc.mod", "/D/c.mod", "/D/v.vdf"}},
      {"the entry C.MOD keeps neither", {a("/D/c.mod", 1, 0), a("/D/xc.mod", 2, 1)}, {"C.MOD"}, true, {}},
      {"an empty entry keeps every mod",
       {a("/D/c.mod", 1, 0), a("/D/xc.mod", 2, 1)},
       {"", "nothing.mod"},
       true,
       {"/D/xc.mod", "/D/c.mod"}},
      {"an entry longer than the path keeps nothing", {a("/c.mod", 1, 0)}, {"/long/c.mod"}, true, {}},
  };
  for (auto& c : cases) {
    std::vector<Archive> arch = c.in;
    std::vector<std::u16string> mods;
    for (auto& m : c.modvdfs) mods.push_back(u16(m));
    // The filter flag is passed apart from the list because an empty list has two meanings: with
    // filtering it drops the mods, without it they stay.
    Resources::orderArchives(arch, mods, c.filter);
    std::vector<std::string> got;
    for (auto& x : arch) got.push_back(u8(x.name));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

using ResourcesMount = GameGpu;

TEST_F(ResourcesMount, BaseArchivesByTimeModsOnlyWithTheirIni) {
  // BOTH.TXT tells which plain archive wins, CA.TXT and CB.TXT whether the older mod can replace
  // newer files, MODONLY.TXT whether the mod is mounted at all.
  put("Data/a.vdf", vdf(kMid, {VdfItem::file("BOTH.TXT", "from a"), VdfItem::file("CA.TXT", "a over c")}));
  put("Data/b.vdf", vdf(kNew, {VdfItem::file("BOTH.TXT", "from b"), VdfItem::file("CB.TXT", "b over c")}));
  put("Data/c.mod", vdf(kOld, {VdfItem::file("CA.TXT", "c"), VdfItem::file("CB.TXT", "c"),
                               VdfItem::file("MODONLY.TXT", "mod")}));
  start();
  Resources::loadVdfs({}, true);
  EXPECT_EQ(fileText("BOTH.TXT"), "from b");
  EXPECT_FALSE(Resources::hasFile("MODONLY.TXT"));

  // The old object has to go first. Plain assignment would construct the new one before destroying
  // the old, and after a destructor instance() is null.
  res.reset();
  res = std::make_unique<Resources>(*dev);
  Resources::loadVdfs({}, false);
  EXPECT_EQ(fileText("MODONLY.TXT"), "mod");
  // Mods lead the archive order, yet the shared names of c.mod lose: it has the oldest time, and
  // the newer file wins.
  EXPECT_EQ(fileText("CB.TXT"), "b over c");
  EXPECT_EQ(fileText("CA.TXT"), "a over c");
}

TEST_F(ResourcesMount, EqualTimesTheArchiveFoundLaterWins) {
  put("Data/a.vdf", vdf(kMid, {VdfItem::file("SAME.TXT", "a")}));
  put("Data/b.vdf", vdf(kMid, {VdfItem::file("SAME.TXT", "b")}));
  start();
  Resources::loadVdfs({}, true);
  EXPECT_EQ(fileText("SAME.TXT"), "b");
}

// The scan goes into subfolders and tries readme.txt despite its extension, which gives the one
// logged failure. The empty file is passed over without a message, and so is the folder x.NX.y.
TEST_F(ResourcesMount, BrokenFilesAreLoggedAndTheRestMounts) {
  put("Data/readme.txt", "0123456789");
  put("Data/empty.vdf", "");
  put("Data/x.NX.y/skip.vdf", vdf(kMid, {VdfItem::file("SKIPPED.TXT", "s")}));
  put("Data/sub/d.vdf", vdf(kMid, {VdfItem::file("NESTED.TXT", "d")}));
  start();
  // Created after start(), so messages from device and resource set-up are not counted.
  game_kit::LogCapture log;
  Resources::loadVdfs({}, true);

  EXPECT_TRUE(Resources::hasFile("NESTED.TXT"));
  EXPECT_FALSE(Resources::hasFile("SKIPPED.TXT"));
  std::vector<std::string> errors;
  for (auto& l : log.lines())
    if (l.mode == Vantor::Log::Error) errors.push_back(l.text);
  ASSERT_EQ(errors.size(), 1u);
  const std::string prefix = "unable to load archive: \"" + folder.root() + "Data/readme.txt\", reason: ";
  EXPECT_TRUE(errors[0].starts_with(prefix)) << errors[0];
  EXPECT_GT(errors[0].size(), prefix.size());
}

// SHARED.TXT stands in both places and the archive's copy stays, while names found just in the
// work folder are added.
TEST_F(ResourcesMount, WorkFolderNeverReplacesAnArchiveFile) {
  put("Data/a.vdf", vdf(kMid, {VdfItem::dir("_WORK", {VdfItem::file("SHARED.TXT", "archive")})}));
  put("_work/SHARED.TXT", "loose");
  put("_work/Data/LOOSE.TXT", "only loose");
  start();
  Resources::loadVdfs({}, true);
  Resources::mountWork(folder.host() / "_work");
  EXPECT_TRUE(Resources::hasFile("LOOSE.TXT"));
  EXPECT_EQ(fileText("LOOSE.TXT"), "only loose");
  EXPECT_EQ(fileText("SHARED.TXT"), "archive");
}

TEST_F(ResourcesMount, RawAccessReportsMissingFiles) {
  put("_work/Data/TEXT.TXT", "hello");
  put("_work/Data/NOTANARCHIVE.ZEN", "hello");
  start();
  Resources::mountWork(folder.host() / "_work");

  std::vector<uint8_t> out{1, 2, 3};
  // The three old bytes must be gone after a failed read, so a caller who ignores the result sees
  // no stale data.
  EXPECT_FALSE(Resources::getFileData("MISSING.TXT", out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Resources::getFileData("MISSING.TXT").empty());
  EXPECT_TRUE(Resources::getFileData("text.txt", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");

  auto r = Resources::getFileBuffer("TEXT.TXT");
  char buf[5];
  ASSERT_EQ(r->read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // Catches std::runtime_error alone: an exception of another kind leaves the lambda and fails the
  // test.
  const auto message = [](auto&& fn) {
    try {
      fn();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  std::unique_ptr<skarda::Read> keep;
  EXPECT_EQ(message([] { Resources::getFileBuffer("MISSING.TXT"); }), "failed to open resource: MISSING.TXT");
  EXPECT_EQ(message([&] { Resources::openReader("MISSING.ZEN", keep); }),
            "failed to open resource: MISSING.ZEN");
  EXPECT_EQ(message([&] { Resources::openReader("NOTANARCHIVE.ZEN", keep); }),
            "failed to open resource: NOTANARCHIVE.ZEN");
  EXPECT_EQ(keep, nullptr);
}

TEST_F(ResourcesMount, MusicResolverCopiesTheFileOrLeavesTheLength) {
  put("_work/Data/Music/SEG.SGT", "segment!");
  start();
  Resources::mountWork(folder.host() / "_work");

  // 77 is a marker that shows whether a failed lookup writes the length.
  size_t len = 77;
  EXPECT_EQ(Resources::resolveMusic(res.get(), "NONE.SGT", &len), nullptr);
  EXPECT_EQ(len, 77u);
  void* block = Resources::resolveMusic(res.get(), "seg.sgt", &len);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(len, 8u);
  EXPECT_EQ(std::memcmp(block, "segment!", 8), 0);
  // The block belongs to the caller and is released with std::free, so the resolver's allocation
  // has to match that.
  std::free(block);
}

TEST_F(ResourcesMount, FallbacksCubeAndShadowSampler) {
  start();
  EXPECT_EQ(pixels(Resources::fallbackTexture()), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixels(Resources::fallbackBlack()), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Resources::fallbackTexture().mipCount(), 1u);  // a 1 x 1 chain has one level
  // A cube has 6 faces of 2 triangles with 3 indices each: 6 * 2 * 3 = 36.
  EXPECT_EQ(Resources::cubeIbo().size(), 36u);

  const Vantor::Sampler& s = Resources::shadowSampler();
  EXPECT_EQ(s.minFilter, Vantor::Filter::Nearest);
  EXPECT_EQ(s.magFilter, Vantor::Filter::Nearest);
  EXPECT_EQ(s.mipFilter, Vantor::Filter::Nearest);
  EXPECT_EQ(s.uClamp, Vantor::ClampMode::ClampToEdge);
  EXPECT_EQ(s.vClamp, Vantor::ClampMode::ClampToEdge);
  EXPECT_EQ(s.wClamp, Vantor::ClampMode::ClampToEdge);
  EXPECT_FALSE(s.anisotropic);
  EXPECT_EQ(&Resources::shadowSampler(), &s);

  EXPECT_EQ(Resources::instance(), res.get());
  EXPECT_EQ(std::string(Resources::renderer()), std::string(dev->properties().name));
  // With the object gone the static calls still have to answer: no instance, and an index that
  // finds nothing.
  res.reset();
  EXPECT_EQ(Resources::instance(), nullptr);
  EXPECT_EQ(Resources::vdfsIndex().find("ANY"), nullptr);
}

}  // namespace
