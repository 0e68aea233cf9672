/*
 * Checks a 4x4 float matrix that stores its elements column by column and multiplies column
 * vectors from the left. Operations such as translate, scale and rotate change the matrix in place
 * and act on a point before whatever the matrix already held. Results are mostly checked by
 * projecting points or by comparing elements within a tolerance, while == is used where the bits
 * must agree.
 */
#include <Vantor/math/matrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vantor;

namespace {

constexpr float eps = 1e-5f;

// at takes the column first and the row second.
void expectNear(const Matrix4x4& a, const Matrix4x4& b, float tolerance = eps) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(a.at(c, r), b.at(c, r), tolerance) << "column " << c << " row " << r;
}

// The point is taken by value because project overwrites its argument; this lets a call sit inside
// an expectation.
Vec3 projected(const Matrix4x4& m, Vec3 p) {
  m.project(p);
  return p;
}

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A matrix with no special structure, so element-order mistakes show.
Matrix4x4 sample() {
  // Arguments are given row by row. The last row is not 0, 0, 0, 1, so w differs from 1 and a
  // forgotten divide shows.
  return Matrix4x4(2, 0.5f, -1, 3,          //
                   0.25f, 1.5f, 0.75f, -2,  //
                   1, -0.5f, 3, 0.5f,       //
                   0.1f, 0.2f, -0.3f, 1);
}

TEST(Matrix4x4, ConstructorsStoreColumnsFromColumnDataAndTransposeRows) {
  const float seq[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Matrix4x4 fromRows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Matrix4x4 fromData(seq);
  for (int r = 0; r < 4; ++r) {
    // The first column is 1, 5, 9, 13 when the numbers are read as rows, and 1, 2, 3, 4 when they
    // are read as stored data.
    EXPECT_EQ(fromRows.at(0, r), 1 + 4 * r);
    EXPECT_EQ(fromData.at(0, r), 1 + r);
  }
  EXPECT_EQ(fromData.data()[5], 6);
  EXPECT_EQ(fromRows[3][0], 4);  // row 1 column 4: the translation x

  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.setData(seq);
  EXPECT_EQ(m, fromData);
  m.setData(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(m, fromRows);
  m.transpose();
  EXPECT_EQ(m, fromData);
}

TEST(Matrix4x4, EqualityComparesBitsNotValues) {
  Matrix4x4 a = Matrix4x4::mkIdentity(), b = Matrix4x4::mkIdentity();
  EXPECT_TRUE(a == b);
  // Both zeros are equal as floats but differ in the sign bit, so the matrices differ. The same
  // NaN on both sides has equal bits and compares equal.
  a.set(1, 2, 0.0f);
  b.set(1, 2, -0.0f);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  a.set(1, 2, nan);
  b.set(1, 2, nan);
  EXPECT_TRUE(a == b);
}

TEST(Matrix4x4, TranslateAndScaleApplyOnTheRight) {
  Matrix4x4 m;
  m.identity();
  m.translate(1, 2, 3);
  expectNear(projected(m, {0, 0, 0}), {1, 2, 3});
  m.scale(2, 2, 2);
  // The point is scaled first and moved afterwards: (1,0,0) becomes (2,0,0) and then (3,2,3). The
  // other order would give (4,4,6).
  expectNear(projected(m, {1, 0, 0}), {3, 2, 3});

  // The other forms of the same operations.
  Matrix4x4 n = Matrix4x4::mkIdentity();
  n.translate(Vec3(1, 2, 3));
  n.scale(2);
  EXPECT_EQ(m, n);
  const float t[3] = {-1, -2, -3};
  n.translate(t);
  n.scale(Vec3(0.5f, 0.5f, 0.5f));
  // From the last operation to the first: (1,1,1) is halved, moved to (-0.5,-1.5,-2.5), doubled to
  // (-1,-3,-5) and moved to (0,-1,-2).
  expectNear(projected(n, {1, 1, 1}), {0, -1, -2});
}

TEST(Matrix4x4, AxisRotationsTurnCounterClockwiseSeenFromThePositiveAxis) {
  struct Case {
    void (Matrix4x4::*rotate)(float);
    Vec3 in, out;
  };
  const Case cases[] = {
      {&Matrix4x4::rotateOX, {0, 1, 0}, {0, 0, 1}},
      {&Matrix4x4::rotateOY, {0, 0, 1}, {1, 0, 0}},
      {&Matrix4x4::rotateOZ, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    Matrix4x4 m = Matrix4x4::mkIdentity();
    (m.*c.rotate)(90);
    expectNear(projected(m, c.in), c.out);
  }
}

TEST(Matrix4x4, RotateAboutAnAxisMatchesTheAxisRotationsAndIgnoresAZeroAxis) {
  Matrix4x4 m            = sample();
  const Matrix4x4 before = m;
  m.rotate(90, 0, 0, 0);
  EXPECT_EQ(m, before);
  // An axis this short counts as zero as well. The comparison is bitwise, so the matrix must be
  // left alone, not multiplied by something close to identity.
  m.rotate(90, 0, 0, 1e-8f);
  EXPECT_EQ(m, before);

  struct Case {
    void (Matrix4x4::*rotate)(float);
    float x, y, z;
  };
  const Case cases[] = {
      {&Matrix4x4::rotateOX, 3, 0, 0}, {&Matrix4x4::rotateOY, 0, 0.5f, 0}, {&Matrix4x4::rotateOZ, 0, 0, 2}};
  for (float angle : {90.f, 33.f, -140.f}) {
    for (const auto& c : cases) {
      Matrix4x4 byAxis = sample(), expected = sample();
      // The axes have lengths 3, 0.5 and 2, so the result matches only if the axis is normalized
      // first.
      byAxis.rotate(angle, c.x, c.y, c.z);
      (expected.*c.rotate)(angle);
      expectNear(byAxis, expected);
    }
  }

  // Column 3 (the translation) never moves.
  Matrix4x4 t = Matrix4x4::mkIdentity();
  t.translate(4, 5, 6);
  t.rotate(57, 1, 2, 3);
  expectNear(projected(t, {0, 0, 0}), {4, 5, 6});
}

TEST(Matrix4x4, MulAndProductApplyTheRightOperandFirst) {
  Matrix4x4 translate = Matrix4x4::mkIdentity(), rotate = Matrix4x4::mkIdentity();
  translate.translate(10, 0, 0);
  rotate.rotateOZ(90);

  // Rotate first, then translate: (1,0,0) -> (0,1,0) -> (10,1,0).
  Matrix4x4 product = translate * rotate;
  expectNear(projected(product, {1, 0, 0}), {10, 1, 0});
  // With the operands swapped the point moves to (11,0,0) first and then turns to (0,11,0).
  expectNear(projected(rotate * translate, {1, 0, 0}), {0, 11, 0});

  Matrix4x4 chained = translate;
  // mul puts its argument on the right and returns the matrix itself, so calls can be chained.
  EXPECT_EQ(&chained.mul(rotate), &chained);
  EXPECT_EQ(chained, product);

  // Building in place reads the same as multiplying by the built matrices.
  Matrix4x4 built = Matrix4x4::mkIdentity();
  built.translate(10, 0, 0);
  built.rotateOZ(90);
  expectNear(built, product);
}

TEST(Matrix4x4, ProjectTransformsFourVectorsAndDividesThreeVectorsByW) {
  const Matrix4x4 m = sample();
  float ox, oy, oz, ow;
  m.project(1, 2, 3, 4, ox, oy, oz, ow);
  // Row r of the sample matrix dotted with (1, 2, 3, 4).
  EXPECT_NEAR(ox, 2 + 1 - 3 + 12, eps);
  EXPECT_NEAR(oy, 0.25f + 3 + 2.25f - 8, eps);
  EXPECT_NEAR(oz, 1 - 1 + 9 + 2, eps);
  EXPECT_NEAR(ow, 0.1f + 0.4f - 0.9f + 4, eps);

  Vec4 v(1, 2, 3, 4);
  m.project(v);
  EXPECT_EQ(v, Vec4(ox, oy, oz, ow));

  float x = 1, y = 2, z = 3;
  m.project(x, y, z);
  // A three-vector is given w = 1, which makes the divisor 0.6 here; x is then 3 / 0.6 = 5.
  const float w = 0.1f + 0.4f - 0.9f + 1;
  EXPECT_NEAR(x, (2 + 1 - 3 + 3) / w, eps);
  EXPECT_NEAR(y, (0.25f + 3 + 2.25f - 2) / w, eps);
  EXPECT_NEAR(z, (1 - 1 + 9 + 0.5f) / w, eps);
}

TEST(Matrix4x4, PerspectiveMapsNearToZeroAndFarToOne) {
  // Starting from a filled matrix shows that perspective replaces the old contents instead of
  // multiplying onto them.
  Matrix4x4 m = sample();
  m.perspective(90, 1, 1, 101);
  EXPECT_FLOAT_EQ(m.at(0, 0), 1);
  EXPECT_FLOAT_EQ(m.at(1, 1), 1);
  // With near 1 and far 101 the depth scale is 101 / 100 and the offset -101 / 100. Before the
  // divide, z = 1 gives 0 and z = 101 gives 101, which divided by w = 101 is 1.
  EXPECT_FLOAT_EQ(m.at(2, 2), 1.01f);
  EXPECT_FLOAT_EQ(m.at(3, 2), -1.01f);
  EXPECT_EQ(m.at(2, 3), 1);
  EXPECT_EQ(m.at(3, 3), 0);
  EXPECT_EQ(m.at(0, 1), 0);

  EXPECT_NEAR(projected(m, {0, 0, 1}).z, 0, eps);
  EXPECT_NEAR(projected(m, {0, 0, 101}).z, 1, eps);

  Matrix4x4 wide;
  wide.perspective(60, 2, 0.5f, 10);
  // The angle is the full vertical one, so half of it enters the tangent; the aspect ratio 2
  // halves the horizontal scale.
  EXPECT_NEAR(wide.at(1, 1), 1 / std::tan(30 * 3.14159265358979 / 180), 1e-6);
  EXPECT_NEAR(wide.at(0, 0), wide.at(1, 1) / 2, 1e-6);
}

TEST(Matrix4x4, OrthoKeepsOnlyItsScales) {
  Matrix4x4 m = sample();
  m.ortho(200, 100, 1, 5);
  // Just the diagonal is set: there is no translation, and nothing of the sample remains.
  Matrix4x4 expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1);
  EXPECT_EQ(m, expected);
}

TEST(Matrix4x4, InverseUndoesTheMatrix) {
  Matrix4x4 m = Matrix4x4::mkIdentity();
  m.translate(3, -4, 5);
  m.rotate(37, 1, 2, -1);
  m.scale(2, 0.5f, 4);
  Matrix4x4 projection;
  projection.perspective(75, 1.6f, 0.1f, 100);

  // An affine matrix, one with a filled last row and a perspective product are tried. The product
  // is checked from both sides, with a wider tolerance for the rounding that inversion adds up.
  for (const Matrix4x4& original : {m, sample(), projection * m}) {
    Matrix4x4 inv = original;
    inv.inverse();
    expectNear(original * inv, Matrix4x4::mkIdentity(), 1e-4f);
    expectNear(inv * original, Matrix4x4::mkIdentity(), 1e-4f);
  }
}

TEST(Matrix4x4, InverseOfASingularMatrixIsNonFiniteWithoutFailing) {
  Matrix4x4 m = sample();
  // A column of zeros makes the determinant 0. The division by it turns all sixteen elements into
  // infinities or NaNs, and callers get no other sign of failure.
  for (int r = 0; r < 4; ++r) m.set(2, r, 0);
  m.inverse();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(std::isfinite(m.at(c, r))) << c << "," << r;
}

}  // namespace
