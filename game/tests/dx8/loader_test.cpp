#include "dx8testutil.h"
#include "musicplayer/directmusic.h"
#include "themes.h"

#include <game_kit/dx8/musictree.h>
#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

namespace {

using namespace dx8test;
using game_kit::MusicTree;

void addAll(Dx8::DirectMusic& dm, const MusicTree& tree) {
  for (auto& f : tree.folders()) dm.addPath(f);
}

TEST(Dx8Loader, SearchesTheFoldersInOrderIgnoringCase) {
  MusicTree tree;
  tree.put(3, "THEME.SGT", segmentNaming({u"calm.sty"}));
  tree.put(1, "Calm.STY", styleWith(100, {bandOf({{1, u"bank.dls"}}), patternPlaying(u"p", 1, {})}));
  tree.put(4, "calm.sty", Bytes{'j', 'u', 'n', 'k', 0, 0, 0, 0});  // later in the order: never read
  tree.put(5, "BANK.dls", smallBank());
  tree.put(0, "theme.sgt/inner", {});  // a folder of the name is no file: the search goes on
  Dx8::DirectMusic dm;
  addAll(dm, tree);
  game_kit::LogCapture log;
  const Dx8::PatternList list = dm.load(u"theme.sgt");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.instruments.size(), 1u);
  EXPECT_TRUE(log.lines().empty());  // three silent misses before the fourth folder

  // The first folder holding the file is used even when it is broken.
  tree.put(0, "broken.sgt", sonvek_kit::list("DMSG", {}));
  tree.put(1, "broken.sgt", segmentNaming({}));
  EXPECT_EQ(errorOf([&] { dm.load(u"broken.sgt"); }), "not a riff");
}

TEST(Dx8Loader, FailuresOfOpening) {
  MusicTree tree;
  tree.put(2, "empty.sgt", {});
  tree.put(2, "short.sgt", Bytes{'R', 'I', 'F', 'F', 0});
  tree.putAtRoot("outside.sgt", segmentNaming({}));
  Dx8::DirectMusic none;
  EXPECT_EQ(errorOf([&] { none.load(u"empty.sgt"); }), "file not found");
  Dx8::DirectMusic dm;
  addAll(dm, tree);
  struct Case {
    std::u16string name;
    const char* message;
  } cases[] = {
      {u"empty.sgt", "read err"},
      {u"short.sgt", "read err"},
      {u"missing.sgt", "file not found"},
      // Names that leave the folder count as missing everywhere.
      {u"../../../../outside.sgt", "file not found"},
      {u"..\\..\\..\\..\\outside.sgt", "file not found"},
      {u"x/../../../../../outside.sgt", "file not found"},
      {u"C:outside.sgt", "file not found"},
      {u"", "file not found"},
  };
  for (auto& c : cases)
    EXPECT_EQ(errorOf([&] { dm.load(c.name.c_str()); }), c.message)
        << std::string(c.name.begin(), c.name.end());
  const std::string abs = tree.root() + "outside.sgt";
  EXPECT_EQ(errorOf([&] { dm.load(std::u16string(abs.begin(), abs.end()).c_str()); }), "file not found");
  EXPECT_FALSE(Dx8::DirectMusic::isContainedName(u"/x"));
  EXPECT_FALSE(Dx8::DirectMusic::isContainedName(u"\\x"));
  EXPECT_TRUE(Dx8::DirectMusic::isContainedName(u"..x.sgt"));
  EXPECT_TRUE(Dx8::DirectMusic::isContainedName(u"a/b..c"));
}

TEST(Dx8Loader, CachesAreKeyedByTheExactName) {
  MusicTree tree;
  tree.put(0, "one.sgt", segmentNaming({u"Calm.sty"}));
  tree.put(0, "two.sgt", segmentNaming({u"Calm.sty"}));
  tree.put(0, "three.sgt", segmentNaming({u"calm.sty"}));
  tree.put(
      0, "calm.sty",
      styleWith(100, {bandOf({{1, u"bank.dls"}, {2, u"bank.dls", 0}}), patternPlaying(u"p", 1, {{1, 1}})}));
  tree.put(0, "bank.dls", smallBank());
  Dx8::DirectMusic dm;
  addAll(dm, tree);
  const auto one = dm.load(u"one.sgt");
  // Both channels share one parsed collection.
  ASSERT_EQ(one.instruments.size(), 2u);
  EXPECT_EQ(one.instruments.at(1).dls, one.instruments.at(2).dls);
  // Once parsed, neither the style nor the collection is opened again.
  tree.remove(0, "calm.sty");
  tree.remove(0, "bank.dls");
  const auto two = dm.load(u"two.sgt");
  EXPECT_EQ(two.style, one.style);
  EXPECT_EQ(two.instruments.at(1).dls, one.instruments.at(1).dls);
  // Another spelling is another cache entry, so the style is looked for on disk again.
  EXPECT_EQ(errorOf([&] { dm.load(u"three.sgt"); }), "file not found");
  EXPECT_EQ(&dm.dlsCollection(u"bank.dls"), one.instruments.at(1).dls);
}

TEST(Dx8Loader, AFailedLoadKeepsWhatWasCompleted) {
  MusicTree tree;
  tree.put(0, "mixed.sgt", segmentNaming({u"mixed.sty"}));
  tree.put(0, "mixed.sty", styleWith(100, {bandOf({{1, u"good.dls"}, {2, u"broken.dls"}})}));
  tree.put(0, "good.sgt", segmentNaming({u"good.sty"}));
  tree.put(0, "good.sty", styleWith(100, {bandOf({{1, u"good.dls"}})}));
  tree.put(0, "good.dls", smallBank());
  tree.put(0, "broken.dls", sonvek_kit::list("DLS ", {}));
  Dx8::DirectMusic dm;
  addAll(dm, tree);
  EXPECT_EQ(errorOf([&] { dm.load(u"mixed.sgt"); }), "not a riff");
  tree.remove(0, "good.dls");
  tree.remove(0, "mixed.sty");
  // The style and the first collection stay cached: the same failure, not a missing file.
  EXPECT_EQ(errorOf([&] { dm.load(u"mixed.sgt"); }), "not a riff");
  const auto good = dm.load(u"good.sgt");
  EXPECT_EQ(good.instruments.size(), 1u);
}

}  // namespace
