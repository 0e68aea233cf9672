/*
 * Checks that small value types keep their binary layout and behave as their callers expect. Byte
 * images are written field by field with a ByteWriter and loaded through a Read stream; the date
 * and box types are also saved again and compared with the input, so a change of layout fails even
 * when loading and saving still agree with each other. The remaining tests cover enclosing an
 * oriented box in an axis-aligned one, the limits on child counts and nesting, case-insensitive
 * comparison and component access.
 */
#include <skarda/bounding_box.h>
#include <skarda/compare.h>
#include <skarda/date.h>
#include <skarda/errors.h>
#include <skarda/stream.h>
#include <skarda_kit/byte_writer.h>

#include <gtest/gtest.h>

namespace {
using skarda::Read;
using skarda::Vec3;
using skarda::Vec4;
using skarda_kit::ByteWriter;

void write_vec3(ByteWriter& w, Vec3 v) {
  w.f32(v.x).f32(v.y).f32(v.z);
}

// One box is 15 floats and a 16-bit child count, 62 bytes in all. Child boxes are not part of this
// record but follow it, so a caller writes a box first and its subtree straight after.
void write_obb(ByteWriter& w, Vec3 center, std::uint16_t children) {
  write_vec3(w, center);
  write_vec3(w, {1, 0, 0});
  write_vec3(w, {0, 1, 0});
  write_vec3(w, {0, 0, 1});
  write_vec3(w, {1, 1, 1});
  w.u16(children);
}

TEST(Matrices, ReadRowByRowAndHoldColumns) {
  ByteWriter w3;
  for (int i = 1; i <= 9; ++i) w3.f32(float(i));
  auto r3               = Read::from(&w3.data());
  // The floats arrive as rows (1 2 3), (4 5 6), (7 8 9), while indexing gives a column, so m3[0]
  // is (1, 4, 7). Transposing brings the first row back as column 0.
  const skarda::Mat3 m3 = r3->read_mat3();
  EXPECT_EQ(m3[0], Vec3(1, 4, 7));
  EXPECT_EQ(m3[1], Vec3(2, 5, 8));
  EXPECT_EQ(m3[2], Vec3(3, 6, 9));
  EXPECT_EQ(m3.transpose()[0], Vec3(1, 2, 3));

  ByteWriter w4;
  for (int i = 1; i <= 16; ++i) w4.f32(float(i));
  auto r4               = Read::from(&w4.data());
  const skarda::Mat4 m4 = r4->read_mat4();
  EXPECT_EQ(m4[0], Vec4(1, 5, 9, 13));
  EXPECT_EQ(m4[3], Vec4(4, 8, 12, 16));
  EXPECT_EQ(skarda::Mat4::identity()[2], Vec4(0, 0, 1, 0));
}

TEST(Date, ReadsSixteenBytesAndSavesTheSameLayout) {
  ByteWriter w;
  // The fields take 4 + 5 * 2 = 14 bytes and 0xBEEF fills the padding up to 16. The trailing 0x42
  // lies past the record, so a load that read too far would leave tell() above 16.
  w.u32(2009).u16(3).u16(14).u16(15).u16(9).u16(26).u16(0xBEEF).u8(0x42);
  auto r = Read::from(&w.data());
  skarda::Date d;
  d.load(r.get());
  EXPECT_EQ(r->tell(), 16u);
  EXPECT_EQ(d, (skarda::Date{2009, 3, 14, 15, 9, 26}));

  std::vector<std::byte> out;
  d.save(skarda::Write::to(&out).get());
  ASSERT_EQ(out.size(), 16u);
  // Padding is not carried over: the 14 field bytes match the input, but 0xBEEF comes back as two
  // zeros.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 14, w.data().begin()));
  EXPECT_EQ(out[14], std::byte{0});
  EXPECT_EQ(out[15], std::byte{0});
}

TEST(BoundingBoxes, LoadInOrderAndSaveTheSameLayout) {
  ByteWriter w;
  write_vec3(w, {1, 2, 3});
  write_vec3(w, {4, 5, 6});
  auto r = Read::from(&w.data());
  skarda::AxisAlignedBoundingBox box;
  box.load(r.get());
  EXPECT_EQ(box.min, Vec3(1, 2, 3));
  EXPECT_EQ(box.max, Vec3(4, 5, 6));
  std::vector<std::byte> out;
  box.save(skarda::Write::to(&out).get());
  EXPECT_EQ(out, w.data());

  // A root with two children, the first of which has one of its own.
  ByteWriter o;
  write_obb(o, {0, 0, 0}, 2);
  write_obb(o, {1, 1, 1}, 1);
  write_obb(o, {2, 2, 2}, 0);
  write_obb(o, {3, 3, 3}, 0);
  auto ro = Read::from(&o.data());
  skarda::OrientedBoundingBox obb;
  obb.load(ro.get());
  // Reaching the end shows that the recursion consumed all four boxes, 4 * 62 = 248 bytes.
  EXPECT_TRUE(ro->eof());
  ASSERT_EQ(obb.children.size(), 2u);
  ASSERT_EQ(obb.children[0].children.size(), 1u);
  EXPECT_EQ(obb.children[0].center, Vec3(1, 1, 1));
  EXPECT_EQ(obb.children[0].children[0].center, Vec3(2, 2, 2));
  EXPECT_EQ(obb.children[1].center, Vec3(3, 3, 3));
  EXPECT_EQ(obb.axes[1], Vec3(0, 1, 0));
  std::vector<std::byte> obb_out;
  obb.save(skarda::Write::to(&obb_out).get());
  EXPECT_EQ(obb_out, o.data());
}

TEST(BoundingBoxes, OrientedBoxEnclosure) {
  skarda::OrientedBoundingBox obb;
  obb.center     = {-10, -10, -10};
  obb.axes       = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  obb.half_width = {1, 1, 1};
  auto box       = obb.as_bbox();
  EXPECT_EQ(box.min, Vec3(-11, -11, -11));
  EXPECT_EQ(box.max, Vec3(-9, -9, -9));

  // Rotated axes: half widths belong to their own axes.
  obb.center     = {0, 0, 0};
  obb.axes       = {Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}};
  // Axis 0 points along y, so its half width 2 sets the y extent, and axis 1 points along x and
  // sets 3. Matching half widths to x, y, z by position would give 2, 3, 4 instead of 3, 2, 4.
  obb.half_width = {2, 3, 4};
  box            = obb.as_bbox();
  EXPECT_EQ(box.min, Vec3(-3, -2, -4));
  EXPECT_EQ(box.max, Vec3(3, 2, 4));
}

TEST(BoundingBoxes, OrientedBoxRefusesImpossibleCountsAndDeepNesting) {
  // A count the remaining bytes cannot hold (62 bytes per child at least).
  ByteWriter many;
  write_obb(many, {0, 0, 0}, 3);
  write_obb(many, {0, 0, 0}, 0);
  write_obb(many, {0, 0, 0}, 0);
  // Three children need at least 3 * 62 = 186 bytes. Two leaves and 61 bytes of padding leave 185
  // after the root, one too few.
  many.pad_to(many.size() + 61);
  skarda::OrientedBoundingBox obb;
  try {
    obb.load(Read::from(&many.data()).get());
    ADD_FAILURE() << "no refusal";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.resource_type, "OrientedBoundingBox");
  }

  // A chain of single children: at the cap it loads, one deeper it is refused.
  auto chain = [](std::size_t levels) {
    ByteWriter w;
    for (std::size_t i = 0; i < levels; ++i) write_obb(w, {float(i), 0, 0}, i + 1 < levels ? 1 : 0);
    return w.take();
  };
  // The root counts as depth 0, so max_depth + 1 boxes put the last one exactly at the cap.
  const auto at_cap = chain(skarda::OrientedBoundingBox::max_depth + 1);
  EXPECT_NO_THROW(obb.load(Read::from(&at_cap).get()));
  const auto too_deep = chain(skarda::OrientedBoundingBox::max_depth + 2);
  EXPECT_THROW(obb.load(Read::from(&too_deep).get()), skarda::ParserError);
}

TEST(Compare, CaseInsensitiveEqualityAndOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool equals;
    bool less;
  };
  const Case cases[] = {
      {"Foo.TGA", "FOO.tga", true, false},
      {"a", "a ", false, true},
      {"abc", "ABD", false, true},
      {"ab", "AB", true, false},
      {"AB", "abc", false, true},
      {"\xE4", "a", false, true},  // high bytes sort before ASCII
      {"_", "a", false, true},     // '_' (0x5F) stays below 'a' after lower-casing
      {"Z", "_", false, false},    // 'Z' becomes 'z', above '_'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skarda::iequals(c.a, c.b), c.equals) << c.a << " / " << c.b;
    // icompare is a strict less-than: strings that are equal apart from case, such as "ab" and
    // "AB", must give false here.
    EXPECT_EQ(skarda::icompare(c.a, c.b), c.less) << c.a << " < " << c.b;
  }
}

TEST(VectorTypes, ComponentOperations) {
  Vec3 v{1, 2, 3};
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(v * 2.0f, Vec3(2, 4, 6));
  EXPECT_EQ(v * Vec3(2, 0, 1), Vec3(2, 0, 3));
  EXPECT_EQ(*v.pointer(), 1);
  skarda::Color c{1, 2, 3, 4};
  EXPECT_EQ(c[3], 4);
  skarda::Quat q{1, 2, 3, 4};
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q, (skarda::Quat{1, 2, 3, 4}));
}
}  // namespace
