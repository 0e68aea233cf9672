/*
 * Hand-built model hierarchies go into Skeleton, and the bind pose, root list, boxes and name
 * lookup it derives from them are compared with known results; slerp, mix and mkMatrix are then
 * checked on single samples. Every node is placed by a pure offset, so a pose matrix comes down to
 * the sum of the offsets along its parent chain. Those sums are whole numbers that a float holds
 * exactly, which lets positions be compared with ==, while rotations built from roots and sines
 * mostly get a tolerance.
 */
#include "animfixtures.h"

#include "graphics/mesh/animmath.h"
#include "graphics/mesh/skeleton.h"

#include <game_kit/logcapture.h>
#include <game_kit/memoryvfs.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The offset goes into m[3][0] to m[3][2], the same elements origin() reads back from a pose
// matrix.
skarda::Mat4 translation(float x, float y, float z) {
  skarda::Mat4 m;
  for (size_t i = 0; i < 4; ++i) m[i][i] = 1;
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
  return m;
}

// A parent of -1 makes a root; other values are indices into the hierarchy's node list.
skarda::ModelHierarchyNode node(int16_t parent, std::string name, float x = 0, float y = 0, float z = 0) {
  skarda::ModelHierarchyNode n;
  n.parent_index = parent;
  n.name         = std::move(name);
  n.transform    = translation(x, y, z);
  return n;
}

Vantor::Vec3 origin(const Vantor::Matrix4x4& m) {
  return {m[3][0], m[3][1], m[3][2]};
}

TEST(SkeletonTest, OutOfOrderParentsStillGetTheirBindPose) {
  skarda::ModelHierarchy h;
  // By parent index the chain runs 0, 1, 2, 4, 5, 3. Node 3 names node 5, which comes after it, so
  // a single pass in storage order would place the head before its parent has a pose.
  h.nodes            = {node(-1, "BIP01", 1, 0, 0),      node(0, "BIP01 PELVIS", 0, 1, 0),
                        node(1, "BIP01 SPINE", 0, 0, 1), node(5, "BIP01 HEAD", 10, 0, 0),
                        node(2, "BIP01 NECK", 0, 2, 0),  node(4, "BIP01 HEAD2", 0, 0, 3)};
  h.root_translation = {100, 200, 300};
  h.bbox             = {{-1, -2, -3}, {1, 2, 3}};
  h.collision_bbox   = {{-4, 5, -6}, {4, -20, 6}};
  const Skeleton sk(h, nullptr, "HUMANS.MDH");

  EXPECT_FALSE(sk.ordered);
  EXPECT_EQ(sk.name(), "HUMANS.MDH");
  EXPECT_EQ(sk.nodes[0].parent, Skeleton::none);
  EXPECT_EQ(sk.rootNodes, std::vector<size_t>{0});
  EXPECT_EQ(sk.BIP01_HEAD, 3u);
  EXPECT_EQ(sk.rootTr, Vantor::Vec3(100, 200, 300));
  // The root is moved in its own frame, its children follow.
  EXPECT_EQ(origin(sk.nodes[0].tr), Vantor::Vec3(101, 200, 300));
  EXPECT_EQ(origin(sk.tr[0]), Vantor::Vec3(101, 200, 300));
  EXPECT_EQ(origin(sk.tr[2]), Vantor::Vec3(101, 201, 301));
  EXPECT_EQ(origin(sk.tr[4]), Vantor::Vec3(101, 203, 301));
  EXPECT_EQ(origin(sk.tr[5]), Vantor::Vec3(101, 203, 304));
  // The head is the last link: its parent, node 5, stands at (101, 203, 304) and its own offset
  // adds 10 to x.
  EXPECT_EQ(origin(sk.tr[3]), Vantor::Vec3(111, 203, 304));
  EXPECT_EQ(sk.bbox[0], Vantor::Vec3(-1, -2, -3));
  EXPECT_EQ(sk.bboxCol[1], Vantor::Vec3(4, -20, 6));
  // The collision box runs from y = 5 to y = -20, with the "max" corner below the "min" one. The
  // height is still the positive distance, |-20 - 5| = 25.
  EXPECT_EQ(sk.colisionHeight(), 25.f);
}

TEST(SkeletonTest, TwoRootsAndUnreachedNodes) {
  skarda::ModelHierarchy h;
  h.nodes            = {node(1, "CHILD", 0, 0, 1),  node(-1, "ROOT A", 1, 0, 0), node(-1, "ROOT B", 2, 0, 0),
                        node(40, "LOST", 5, 5, 5),  node(4, "SELF", 6, 6, 6),    node(6, "CYCLE A", 7, 0, 0),
                        node(5, "CYCLE B", 8, 0, 0)};
  // The root translation is added to both roots: ROOT A goes from (1, 0, 0) to (1, 10, 0) and ROOT
  // B from (2, 0, 0) to (2, 10, 0).
  h.root_translation = {0, 10, 0};
  const Skeleton sk(h, nullptr, "X");

  EXPECT_EQ(sk.rootNodes, (std::vector<size_t>{1, 2}));
  // With several roots, the one with the lowest index is returned.
  EXPECT_EQ(sk.findRootNode(), 1u);
  EXPECT_EQ(origin(sk.tr[1]), Vantor::Vec3(1, 10, 0));
  EXPECT_EQ(origin(sk.tr[2]), Vantor::Vec3(2, 10, 0));
  EXPECT_EQ(origin(sk.tr[0]), Vantor::Vec3(1, 10, 1));
  EXPECT_FALSE(sk.ordered);
  // A parent beyond the nodes, a node of its own and a cycle are never reached from a root.
  for (size_t i : {3, 4, 5, 6}) EXPECT_EQ(sk.tr[i], Vantor::Matrix4x4::mkIdentity()) << i;
  EXPECT_EQ(sk.BIP01_HEAD, Skeleton::none);
}

TEST(SkeletonTest, OrderedAndBeyondTheEnd) {
  skarda::ModelHierarchy h;
  h.nodes = {node(-1, "A"), node(0, "B"), node(1, "C")};
  EXPECT_TRUE(Skeleton(h, nullptr, "").ordered);
  // Index 9 is no node of this four-node list, and a parent that doesn't come before its child is
  // enough to clear the flag.
  h.nodes.push_back(node(9, "D"));
  EXPECT_FALSE(Skeleton(h, nullptr, "").ordered);
  EXPECT_EQ(Skeleton(skarda::ModelHierarchy(), nullptr, "").findRootNode(), Skeleton::none);
}

TEST(SkeletonTest, LongChainWithoutRecursion) {
  skarda::ModelHierarchy h;
  // Parent indices are int16_t, so the chain has to stay below 32768 nodes for the cast in the
  // loop to keep its value. Each link adds 1 to x, which puts the last node at 29999.
  const size_t n = 30000;
  h.nodes.reserve(n);
  h.nodes.push_back(node(-1, "ROOT"));
  for (size_t i = 1; i < n; ++i) h.nodes.push_back(node(int16_t(i - 1), "N" + std::to_string(i), 1, 0, 0));
  const Skeleton sk(h, nullptr, "");
  EXPECT_TRUE(sk.ordered);
  EXPECT_EQ(origin(sk.tr[n - 1]), Vantor::Vec3(float(n - 1), 0, 0));
}

TEST(SkeletonTest, FindNode) {
  skarda::ModelHierarchy h;
  // Node 1 differs from the searched name only in case, and nodes 2 and 3 share it exactly. Lookup
  // must therefore skip 1 and settle on 2, the first exact match.
  h.nodes = {node(-1, "BIP01"), node(0, "Bip01 Head"), node(0, "BIP01 HEAD"), node(0, "BIP01 HEAD")};
  const Skeleton sk(h, nullptr, "");
  EXPECT_EQ(sk.BIP01_HEAD, 2u);
  EXPECT_EQ(sk.findNode("BIP01 HEAD", 77), 2u);
  EXPECT_EQ(sk.findNode("bip01 head", 77), 77u);
  EXPECT_EQ(sk.findNode("", 77), 77u);
  // A prefix of an existing name is no match, so the caller's fallback comes back.
  EXPECT_EQ(sk.findNode("BIP0", Skeleton::none), Skeleton::none);
}

TEST(SkeletonTest, AnimationSetQueries) {
  skarda::ModelHierarchy h;
  h.nodes = {node(-1, "BIP01")};
  // A skeleton without an animation set must answer the queries below with null or empty results
  // and log nothing.
  const Skeleton bare(h, nullptr, "");
  EXPECT_EQ(bare.sequence("S_RUN"), nullptr);
  EXPECT_TRUE(bare.defaultMesh().empty());
  game_kit::LogCapture quiet;
  bare.debug();
  EXPECT_TRUE(quiet.lines().empty());

  skarda::ModelScript p;
  p.skeleton = {"HUM_BODY.ASC", false};
  skarda::MdsAnimation a;
  a.name       = "S_RUN";
  p.animations = {a};
  game_kit::MemoryVfs files;
  // The set's name and the animation's name together form the file name, "HUM" and "S_RUN" giving
  // HUM-S_RUN.MAN.
  files.add("HUM-S_RUN.MAN", animfix::man("S_RUN", 4));
  const Animation set(p, "HUM", files.vfs());
  const Skeleton sk(h, &set, "");
  // The skeleton hands back the very pointer it was given, so the set has to outlive it.
  EXPECT_EQ(sk.animation(), &set);
  EXPECT_EQ(sk.sequence("S_RUN"), set.sequence("S_RUN"));
  EXPECT_EQ(sk.defaultMesh(), "HUM_BODY.ASC");
  game_kit::LogCapture log;
  sk.debug();
  EXPECT_TRUE(log.has(Vantor::Log::Debug, "S_RUN"));
}

skarda::Quat normalized(float w, float x, float y, float z) {
  const float l = std::sqrt(w * w + x * x + y * y + z * z);
  return {w / l, x / l, y / l, z / l};
}

// Components are compared one by one, so q and -q count as different here although they stand for
// the same rotation.
void expectNear(const skarda::Quat& a, const skarda::Quat& b) {
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << i;
}

TEST(AnimationMathTest, Slerp) {
  const skarda::Quat q = normalized(0.9f, 0.1f, 0.3f, -0.2f);
  const skarda::Quat r = normalized(-0.2f, -0.7f, 0.1f, 0.4f);
  const skarda::Quat minusQ{-q.w, -q.x, -q.y, -q.z};
  // q and -q are the same rotation, so there is no arc to travel and the first argument comes back
  // unchanged.
  EXPECT_EQ(slerp(q, minusQ, 0.3f), q);
  expectNear(slerp(q, r, 0.f), q);
  // r lies on the far side of q: the shorter arc ends at -r.
  const float dot = q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z;
  // Guards the choice of inputs: with a positive dot product the next check would no longer
  // exercise the sign flip.
  ASSERT_LT(dot, 0.f);
  expectNear(slerp(q, r, 1.f), skarda::Quat{-r.w, -r.x, -r.y, -r.z});
  const skarda::Quat s = normalized(0.8f, 0.2f, 0.4f, 0.1f);
  expectNear(slerp(q, s, 1.f), s);

  // Halfway along a quarter turn about z.
  const skarda::Quat id{1, 0, 0, 0};
  const skarda::Quat quarter{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
  // A quarter turn has a half angle of 45 degrees in its quaternion; halfway leaves 22.5 degrees,
  // or 0.3926991 radians.
  expectNear(slerp(id, quarter, 0.5f), skarda::Quat{std::cos(0.3926991f), 0, 0, std::sin(0.3926991f)});

  // Nearly equal rotations blend linearly, without normalising.
  const skarda::Quat big{2, 0, 0, 0};
  const skarda::Quat bigger{4, 0, 0, 0};
  EXPECT_EQ(slerp(big, bigger, 0.5f), (skarda::Quat{3, 0, 0, 0}));
}

TEST(AnimationMathTest, MixAndMatrix) {
  skarda::AnimationSample a, b;
  a.position   = {0, 10, -4};
  a.rotation   = {1, 0, 0, 0};
  b.position   = {4, 20, 4};
  b.rotation   = {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)};
  const auto m = mix(a, b, 0.25f);
  // A quarter of the way from a to b: 0 + 4/4 = 1, 10 + 10/4 = 12.5 and -4 + 8/4 = -2.
  EXPECT_EQ(m.position, (skarda::Vec3{1, 12.5f, -2}));
  EXPECT_EQ(m.rotation, slerp(a.rotation, b.rotation, 0.25f));

  skarda::AnimationSample s;
  s.position             = {1, 2, 3};
  s.rotation             = {1, 0, 0, 0};
  Vantor::Matrix4x4 want = Vantor::Matrix4x4::mkIdentity();
  want.translate(1, 2, 3);
  EXPECT_EQ(mkMatrix(s), want);

  // A quarter turn about z is stored transposed: column 1 holds (w²-z², -2wz, 0).
  s.rotation   = b.rotation;
  const auto r = mkMatrix(s);
  // With w = z = sqrt(0.5), w²-z² is 0 and 2wz is 1, which gives the 0 and the two opposite ones
  // checked here.
  EXPECT_NEAR(r[0][0], 0.f, 1e-6f);
  EXPECT_NEAR(r[0][1], -1.f, 1e-6f);
  EXPECT_NEAR(r[1][0], 1.f, 1e-6f);
  EXPECT_NEAR(r[2][2], 1.f, 1e-6f);
  EXPECT_EQ(r[3][3], 1.f);
  EXPECT_EQ(r[0][3], 0.f);

  // Not normalised: a doubled quaternion scales the block by four.
  s.rotation = {2, 0, 0, 0};
  EXPECT_EQ(mkMatrix(s)[1][1], 4.f);
}

}  // namespace
