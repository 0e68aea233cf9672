/*
 * Checks how a `WayNet` is read: a list of free points, then pairs of points that form the ways.
 * Points may be written in full or as references to earlier ones, and the net must hold each just
 * once, in order of first occurrence, with its edges sharing those same records. `read_net` does
 * the round trip through the archive and `names` lists the points for comparison. The rest covers
 * empty entries, bad counts and wrong classes.
 */
#include "world_support.h"

#include <skarda/world/way_net.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;
using world_test::open;

// The archive is gone when this returns, so the points and edges the tests look at must be owned
// by the net itself. The typed read asks for a `WayNet` at the root.
std::shared_ptr<WayNet> read_net(const WayNetFixture& net,
                                 ArchiveEncoding encoding = ArchiveEncoding::ASCII) {
  auto o = open(encoding, {way_net_object(net, 1)});
  return o->read_object<WayNet>(GameVersion::MORRAK_2);
}

std::vector<std::string> names(const WayNet& net) {
  std::vector<std::string> out;
  for (const auto& p : net.points) out.push_back(p->name);
  return out;
}

TEST(WayPointRecord, ReadsItsFiveFieldsAndLeavesFreePointAlone) {
  auto o = open(ArchiveEncoding::BINARY, {way_point(7, "START")});
  ArchiveObject head;
  ASSERT_TRUE(o->read_object_begin(head));
  WayPoint p;
  // Set before loading to show that `load` does not touch it: the flag is not among the point's
  // entries. The fixture derives the water depth and the x position from index 7.
  p.free_point = true;
  p.load(*o, GameVersion::MORRAK_1);
  EXPECT_EQ(p.name, "START");
  EXPECT_EQ(p.water_depth, 7);
  EXPECT_FALSE(p.under_water);
  EXPECT_EQ(p.position, (Vec3{7, 2, 3}));
  EXPECT_EQ(p.direction, (Vec3{0, 0, 1}));
  EXPECT_TRUE(p.free_point);
  EXPECT_TRUE(o->read_object_end());
}

TEST(WayNetRecord, PointsAreListedOnceInOrderOfFirstOccurrence) {
  struct Case {
    const char* label;
    WayNetFixture net;
    std::vector<std::string> points;
    std::vector<std::pair<std::string, std::string>> edges;
    std::vector<bool> free;
  };
  // References name the archive index, not the place in the list: in the triangle, 2, 3 and 4 are
  // `A`, `B` and `C`. The last member holds the expected `free_point` flags, true just for points
  // from the free list, even when a way uses them too.
  const Case cases[] = {
      {"empty", {}, {}, {}, {}},
      {"free points first",
       {{way_point(2, "F1"), way_point(3, "F2")}, {{way_point(4, "A"), archive_reference(2)}}},
       {"F1", "F2", "A"},
       {{"A", "F1"}},
       {true, true, false}},
      {"self loop", {{}, {{way_point(2, "A"), archive_reference(2)}}}, {"A"}, {{"A", "A"}}, {false}},
      {"triangle",
       {{},
        {{way_point(2, "A"), way_point(3, "B")},
         {archive_reference(3), way_point(4, "C")},
         {archive_reference(4), archive_reference(2)}}},
       {"A", "B", "C"},
       {{"A", "B"}, {"B", "C"}, {"C", "A"}},
       {false, false, false}},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + " " + c.label);
      const auto net = read_net(c.net, encoding);
      ASSERT_NE(net, nullptr);
      EXPECT_EQ(names(*net), c.points);
      ASSERT_EQ(net->edges.size(), c.edges.size());
      for (std::size_t i = 0; i < c.edges.size(); ++i) {
        EXPECT_EQ(net->edges[i].first->name, c.edges[i].first);
        EXPECT_EQ(net->edges[i].second->name, c.edges[i].second);
        // Way ends are the very records of the point list.
        EXPECT_NE(std::find(net->points.begin(), net->points.end(), net->edges[i].first), net->points.end());
        EXPECT_NE(std::find(net->points.begin(), net->points.end(), net->edges[i].second), net->points.end());
      }
      for (std::size_t i = 0; i < c.free.size(); ++i) EXPECT_EQ(net->points[i]->free_point, c.free[i]);
    }
  }
}

TEST(WayNetRecord, EmptyEntriesNeverReachTheLists) {
  WayNetFixture net;
  net.free_points = {archive_null(), way_point(2, "F"), archive_reference(99)};
  // The first way is dropped for its empty end, but its good end `A` still joins the points. The
  // second fails on an unknown class, and the third, `F` to `A`, is the one edge left.
  net.ways        = {{way_point(3, "A"), archive_null()},
                     {archive_object("zCNoSuchPoint", 4), archive_reference(3)},
                     {archive_reference(2), archive_reference(3)}};
  LogCapture log;
  const auto read = read_net(net);
  EXPECT_EQ(names(*read), (std::vector<std::string>{"F", "A"}));
  ASSERT_EQ(read->edges.size(), 1u);
  EXPECT_EQ(read->edges[0].first->name, "F");
  EXPECT_EQ(log.texts(LogLevel::WARNING, "WayNet").size(), 2u);
}

TEST(WayNetRecord, BadCountsAndClasses) {
  for (const bool ways : {false, true}) {
    // Overrides one of the two counts per run, so both loops are checked for a negative value.
    WayNetFixture net;
    (ways ? net.way_count : net.free_count) = -1;
    try {
      read_net(net);
      ADD_FAILURE() << "no length error";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "vector::reserve");
    }
  }

  WayNetFixture huge;
  huge.free_count  = 0x7FFFFFFF;  // far more than the file holds: clamped, and the loop ends with it
  huge.free_points = {way_point(2, "only")};
  EXPECT_EQ(names(*read_net(huge, ArchiveEncoding::ASCII)), (std::vector<std::string>{"only"}));

  WayNetFixture wrong;
  // A known but wrong class throws, unlike the unknown class above, which reads as an empty entry.
  wrong.free_points = {vob_object(VobRecord{}, 2)};
  world_test::expect_parser_error([&] { read_net(wrong); }, "ReadArchive", "Read unexcected object!");
}
}  // namespace
