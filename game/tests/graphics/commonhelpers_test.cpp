/*
 * Evaluates shared shader helpers on the GPU and compares the words read back with formulas
 * computed on the CPU. The tests fill a table of Case records, whose op selects a helper, and the
 * fixture's run uploads the table, dispatches over it and returns four 32-bit words per case in
 * table order. Those words are raw bits, so float results pass through asFloat before comparison
 * while packed words are compared as they are. Results carry no label, so the checks rely on the
 * order in which the cases were listed. The work group vote test records its own dispatch, because
 * its input is a flat list of flags.
 */
#include "../shell/gamegpu.h"

#include "test_shader.h"

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The table is uploaded byte for byte, so this layout is a contract with the shader. The padding
// puts a at byte 16 and b at byte 32, the alignment a four-component vector has in a storage
// buffer, and makes a record 48 bytes long.
struct Case {
  uint32_t op;
  uint32_t pad[3] = {};
  float a[4]      = {};
  float b[4]      = {};
};

// Copies the bits instead of converting the value, so 0x3F800000 becomes 1.0. Going through memcpy
// avoids the undefined behaviour of reading a uint32_t through a float pointer.
float asFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The inverse of asFloat. The hash check uses it to get the integer inputs back out of a Case.
uint32_t asBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Inputs that are not given stay 0 from the Case initialisers. Neither list may hold more than
// four values, since the copies do not check the size of the arrays.
Case make(uint32_t op, std::initializer_list<float> a, std::initializer_list<float> b = {}) {
  Case c;
  c.op = op;
  std::copy(a.begin(), a.end(), c.a);
  std::copy(b.begin(), b.end(), c.b);
  return c;
}

// Integers travel in the float array a as bit patterns, while b still takes real floats. A pattern
// such as 0xFFFFFFFF is a NaN when seen as a float, so these values must be carried and not
// calculated with.
Case makeU(uint32_t op, std::initializer_list<uint32_t> a, std::initializer_list<float> b = {}) {
  Case c;
  c.op  = op;
  int i = 0;
  for (uint32_t u : a) c.a[i++] = asFloat(u);
  std::copy(b.begin(), b.end(), c.b);
  return c;
}

// The shared GPU helpers run on the device over tables of inputs, against references computed here.
class CommonHelpers : public gamegpu::GameGpu {
 protected:
  void SetUp() override { start(); }

  // Runs the whole table in one dispatch. The 16 bytes reserved per case match the four words of
  // each returned array, so result i belongs to cases[i].
  std::vector<std::array<uint32_t, 4>> run(const std::vector<Case>& cases) {
    const Vantor::Shader cs =
        dev->shader(TestShader::common_helpers_comp_sprv.data, TestShader::common_helpers_comp_sprv.len);
    const Vantor::ComputePipeline p = dev->pipeline(cs);
    Vantor::StorageBuffer in        = dev->ssbo(cases.data(), cases.size() * sizeof(Case));
    // The buffer starts with undefined contents, so a word may be compared only if the shader
    // writes it for that op.
    Vantor::StorageBuffer out       = dev->ssbo(Vantor::Uninitialized, cases.size() * 16);
    Vantor::CommandBuffer cmd       = dev->commandBuffer();
    {
      // The braces end the encoder's lifetime before the command buffer is submitted below.
      auto enc             = cmd.startEncoding(*dev);
      const uint32_t count = uint32_t(cases.size());
      enc.setBinding(0, in);
      enc.setBinding(1, out);
      enc.setPushData(&count, 4);
      enc.setPipeline(p);
      enc.dispatchThreads(cases.size(), 1, 1);
    }
    // The wait has to come before the read, or the bytes could be fetched before the shader has
    // written them.
    dev->submit(cmd).wait();
    std::vector<std::array<uint32_t, 4>> res(cases.size());
    dev->readBytes(out, res.data(), res.size() * 16);
    return res;
  }
};

// The want list may be shorter than four, and then the remaining result words are ignored. The
// tolerance is absolute, and 0 demands an exact match.
struct FloatRow {
  const char* what;
  Case c;
  std::vector<float> want;
  float tolerance;
};

// Unpolarised reflectance, the mean of the two squared polarisation terms, where eta is the index
// on the incoming side divided by the one beyond. Head on with eta 1 / 1.52, sinT is 0 and both
// terms are about 0.0426. With cosI 0.5 and eta 1.52, sinT is about 1.32, so the early return
// gives total reflection and keeps the next square root real.
double fresnelRef(double cosI, double eta) {
  const double sinT = eta * std::sqrt(std::max(0.0, 1 - cosI * cosI));
  if (sinT >= 1) return 1;
  const double cosT = std::sqrt(1 - sinT * sinT);
  const double rs   = (eta * cosI - cosT) / (eta * cosI + cosT);
  const double rp   = (eta * cosT - cosI) / (eta * cosT + cosI);
  return 0.5 * (rs * rs + rp * rp);
}

// Works in double as the reference for the shader's noise. Pixel (17, 5) gives inner 1.17007,
// whose fraction times 52.98 is about 9.0106, so the result is about 0.0106. An error in inner
// grows some 53 times on the way, which is why the row with larger coordinates has a wider
// tolerance.
float ign(float x, float y) {
  const double inner = 0.06711056 * x + 0.00583715 * y;
  const double f     = inner - std::floor(inner);
  const double o     = 52.9829189 * f;
  return float(o - std::floor(o));
}

}  // namespace

TEST_F(CommonHelpers, FloatHelpersMatchTheirFormulas) {
  const double pi = 3.14159265358979323846;
  // Projection with P00 2, P11 3, P22 -1.0002, P32 -0.20002, P23 1 (values of a 0.1 .. 1000 range).
  const float P[4]                 = {2, 3, 1.0001f, -0.10001f};
  // Several expectations can be worked by hand. Half over half has alpha 0.5 + 0.5 * 0.5 = 0.75,
  // so red is 0.5 / 0.75 = 2/3 and blue 0.25 / 0.75 = 1/3. The ray from z = -10 towards a sphere
  // of radius 2 enters at distance 8. The middle linear depth is 1000 / (100 - 0.5 * 90) = 1000 /
  // 55.
  const std::vector<FloatRow> rows = {
      {"Schlick at grazing", make(0, {0.02f, 0}), {1}, 1e-6f},
      {"Schlick head on", make(0, {0.02f, 1}), {0.02f}, 1e-6f},
      {"Schlick at 60 degrees", make(0, {0.04f, 0.5f}), {float(0.04 + 0.96 * std::pow(0.5, 5))}, 1e-6f},
      {"Fresnel into water, head on", make(1, {1, 1 / 1.52f}), {float(fresnelRef(1, 1 / 1.52))}, 1e-5f},
      {"Fresnel into water, 70 degrees",
       make(1, {0.342f, 1 / 1.52f}),
       {float(fresnelRef(0.342, 1 / 1.52))},
       1e-5f},
      {"Fresnel out of water below the critical angle",
       make(1, {0.9f, 1.52f}),
       {float(fresnelRef(0.9, 1.52))},
       1e-5f},
      {"Fresnel total internal reflection", make(1, {0.5f, 1.52f}), {1}, 0},
      {"gamma encode",
       make(2, {0.5f, 0.25f, 1}),
       {float(std::pow(0.5, 1 / 2.2)), float(std::pow(0.25, 1 / 2.2)), 1},
       1e-5f},
      {"gamma decode",
       make(3, {0.5f, 0.25f, 0}),
       {float(std::pow(0.5, 2.2)), float(std::pow(0.25, 2.2)), 0},
       1e-5f},
      {"half over opaque", make(4, {1, 0, 0, 0.5f}, {0, 0, 1, 1}), {0.5f, 0, 0.5f, 1}, 1e-6f},
      {"half over half", make(4, {1, 0, 0, 0.5f}, {0, 0, 1, 0.5f}), {2 / 3.f, 0, 1 / 3.f, 0.75f}, 1e-6f},
      {"nothing over nothing", make(4, {1, 1, 1, 0}, {1, 1, 1, 0}), {0, 0, 0, 0}, 0},
      {"noise at a pixel", make(5, {17, 5}), {ign(17, 5)}, 2e-4f},
      {"noise at another", make(5, {640, 359}), {ign(640, 359)}, 2e-3f},
      {"dither to 8 bits",
       make(6, {0.5f, 0.25f, 1}, {17, 5, 8}),
       {0.5f + (ign(17, 5) - 0.5f) / 255, 0.25f + (ign(17, 5) - 0.5f) / 255, 1 + (ign(17, 5) - 0.5f) / 255},
       1e-5f},
      {"dither to 5 bits",
       make(6, {0.5f, 0.5f, 0.5f}, {3, 9, 5}),
       {0.5f + (ign(3, 9) - 0.5f) / 31, 0.5f + (ign(3, 9) - 0.5f) / 31, 0.5f + (ign(3, 9) - 0.5f) / 31},
       1e-5f},
      {"G-buffer hint packing stretched", make(9, {1}), {1}, 1e-6f},
      {"depth pyramid at its base", make(9, {0.95f}), {0}, 1e-6f},
      {"ray from outside", make(10, {0, 0, -10}, {0, 0, 1, 2}), {8}, 1e-5f},
      {"ray from inside", make(10, {0, 0, 0}, {0, 1, 0, 2}), {2}, 1e-6f},
      {"ray away", make(10, {0, 0, -10}, {0, 0, -1, 2}), {-1}, 0},
      {"ray missing", make(10, {0, 5, -10}, {0, 0, 1, 2}), {-1}, 0},
      {"sky at the horizon", make(11, {1, 0, 0}), {0.5f, 0.5f}, 1e-6f},
      {"sky next to the zenith", make(11, {1e-4f, 1, 0}), {0.5f, 1}, 2e-3f},
      {"sky half up",
       make(11, {0, 0.7071068f, 0.7071068f}),
       {0.75f, float(0.5 + 0.5 * std::sqrt(0.5))},
       5e-5f},
      {"sky half down",
       make(11, {-0.7071068f, -0.7071068f, 0}),
       {1, float(0.5 - 0.5 * std::sqrt(0.5))},
       5e-5f},
      {"uniform hemisphere", make(13, {0.25f, 0.6f}), {0, 0.8f, 0.6f}, 1e-6f},
      {"cosine hemisphere", make(14, {0.5f, 0.36f}), {-0.6f, 0, 0.8f}, 1e-6f},
      {"project", make(16, {1, 2, 4}, {P[0], P[1], P[2], P[3]}), {0.5f, 1.5f, (4 * P[2] + P[3]) / 4}, 1e-6f},
      {"unproject",
       make(17, {0.5f, 1.5f, (4 * P[2] + P[3]) / 4}, {P[0], P[1], P[2], P[3]}),
       {1, 2, 4},
       1e-4f},
      {"linear depth, near", make(18, {0}, {1000, 10 - 100, 100}), {10}, 1e-5f},
      {"linear depth, far", make(18, {1}, {1000, 10 - 100, 100}), {100}, 1e-4f},
      {"linear depth, between", make(18, {0.5f}, {1000, 10 - 100, 100}), {float(1000 / 55.0)}, 1e-4f},
      {"atmosphere", make(26, {}), {6360000, 6363000, 6460000, float(1 / pi)}, 1e-6f},
      {"water and moon", make(27, {}), {0.02f, 1 / 1.52f, 1.52f, 0.36f}, 1e-7f},
      {"night and ground", make(28, {}), {0.3f * 0.36f, 0.26f * 0.36f, 0.36f, 0.3f}, 1e-7f},
      {"water albedo", make(29, {}), {0.8f, 0.9f, 1}, 0},
      {"octahedral round trip, diagonal", make(20, {asFloat(0)}), {0, 0, 1}, 1e-6f},
      {"unit sphere diagonal", make(13, {0, 1}), {0, 0, 1}, 1e-6f},
  };
  // The cases are gathered in row order so that one dispatch serves the whole table and res[i] can
  // be checked against rows[i].
  std::vector<Case> cases;
  for (const auto& r : rows) cases.push_back(r.c);
  const auto res = run(cases);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    for (size_t k = 0; k < rows[i].want.size(); ++k)
      EXPECT_NEAR(asFloat(res[i][k]), rows[i].want[k], rows[i].tolerance) << k;
  }
}

TEST_F(CommonHelpers, HashesHintsSamplesAndPackings) {
  // PCG3D over the published constants, computed here the same way.
  auto pcg = [](uint32_t x, uint32_t y, uint32_t z) {
    // Unsigned arithmetic wraps modulo 2^32 here as it does in shaders, so the products may
    // overflow and still have to match bit for bit.
    uint32_t v[3] = {x * 1664525u + 1013904223u, y * 1664525u + 1013904223u, z * 1664525u + 1013904223u};
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    for (auto& e : v) e ^= e >> 16u;
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    return std::array<uint32_t, 3>{v[0], v[1], v[2]};
  };
  // Moves bit i to bit 31 - i. Thus 3 becomes 0xC0000000, which divided by 2^32 is 0.75, and 5
  // becomes 0xA0000000, which is 0.625.
  auto reverse = [](uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
  };
  // The order here is fixed by the checks below, which consume the results one after another. A
  // case added or moved here needs its check in the same place.
  std::vector<Case> cases = {
      makeU(7, {0, 0, 0}),
      makeU(7, {1, 2, 3}),
      makeU(7, {0xFFFFFFFFu, 12345, 777}),
      make(8, {2 / 255.f}),
      make(8, {4 / 255.f}),
      make(8, {8 / 255.f}),
      make(8, {14 / 255.f}),
      make(8, {0}),
      makeU(12, {3, 8}),
      makeU(12, {5, 16}),
      makeU(15, {0, 1}),
      makeU(15, {7, 16}),
      make(19, {0, 0, 1}),
      make(19, {0, 0, -1}),
      make(19, {1 / 3.f, 2 / 3.f, -2 / 3.f}),
      make(21, {1, 0.5f, 2}),
      make(21, {0, 0, 0}),
      make(21, {-3, 65504.f * 4, 1e-8f}),
      makeU(23, {0x1234, 0xABCD, 0xBEEF0042}),
      makeU(24, {0x11, 0x22, 0x33, 0x44}),
      makeU(25, {31, 63, 31, 0xFFFF}),
      makeU(25, {1, 2, 3, 4}),
  };
  const auto res = run(cases);
  // This cursor runs through all the blocks below, and each must advance it by exactly the number
  // of cases it checks, or the later ones compare the wrong results.
  size_t i       = 0;
  for (int k = 0; k < 3; ++k, ++i) {
    SCOPED_TRACE("pcg3d " + std::to_string(k));
    const Case& c   = cases[i];
    // The inputs are read back from the case itself, so the reference cannot drift from what was
    // uploaded.
    const auto want = pcg(asBits(c.a[0]), asBits(c.a[1]), asBits(c.a[2]));
    EXPECT_EQ(res[i][0], want[0]);
    EXPECT_EQ(res[i][1], want[1]);
    EXPECT_EQ(res[i][2], want[2]);
  }
  // Each row is three flags and the byte they were packed in, matching inputs of byte / 255. The
  // flags are bits 1, 2 and 3, so 2 + 4 + 8 = 14 sets all three.
  const uint32_t hints[][4] = {{1, 0, 0, 2}, {0, 1, 0, 4}, {0, 0, 1, 8}, {1, 1, 1, 14}, {0, 0, 0, 0}};
  for (const auto& h : hints) {
    SCOPED_TRACE("hint " + std::to_string(h[3]));
    EXPECT_EQ(res[i][0], h[0]);
    EXPECT_EQ(res[i][1], h[1]);
    EXPECT_EQ(res[i][2], h[2]);
    EXPECT_EQ(res[i][3], h[3]);
    ++i;
  }
  for (uint32_t k : {3u, 5u}) {
    SCOPED_TRACE("hammersley " + std::to_string(k));
    // The set sizes repeat those in the case table: point 3 of 8 has the first coordinate 0.375,
    // point 5 of 16 has 0.3125.
    const uint32_t n = k == 3 ? 8 : 16;
    EXPECT_FLOAT_EQ(asFloat(res[i][0]), float(k) / float(n));
    EXPECT_FLOAT_EQ(asFloat(res[i][1]), float(double(reverse(k)) / 4294967296.0));
    ++i;
  }
  for (uint32_t k : {0u, 7u}) {
    SCOPED_TRACE("fibonacci " + std::to_string(k));
    const uint32_t n    = k == 0 ? 1 : 16;
    const double golden = 3.14159265358979323846 * (3 - std::sqrt(5.0));
    // The half offset centres the points in their height bands. Point 0 of 1 lands at y = 0 with r
    // = 1, and point 7 of 16 at y = 1 - 7.5 * 2 / 16 = 0.0625.
    const double y      = 1 - (k + 0.5) * 2 / n;
    const double r      = std::sqrt(1 - y * y);
    EXPECT_NEAR(asFloat(res[i][0]), std::cos(golden * k) * r, 1e-5);
    EXPECT_NEAR(asFloat(res[i][1]), y, 1e-6);
    EXPECT_NEAR(asFloat(res[i][2]), std::sin(golden * k) * r, 1e-5);
    ++i;
  }
  // Octahedral normals: +z is the centre, -z a corner, others survive the round trip.
  EXPECT_EQ(res[i++][0], 0u);
  // 0x7FFF is the largest signed 16-bit value, which stands for 1.0 in each half of the word.
  EXPECT_EQ(res[i][0], 0x7FFF7FFFu) << "-z folds to the (1, 1) corner";
  ++i;
  const uint32_t packed = res[i++][0];
  {
    // The packed normal is checked by decoding it in a second dispatch. The tolerance covers the
    // 16-bit steps of about 1 / 32767.
    const auto back = run({makeU(20, {packed})});
    EXPECT_NEAR(asFloat(back[0][0]), 1 / 3.f, 1e-4f);
    EXPECT_NEAR(asFloat(back[0][1]), 2 / 3.f, 1e-4f);
    EXPECT_NEAR(asFloat(back[0][2]), -2 / 3.f, 1e-4f);
  }
  // 11-11-10: 1.0 is 0x3C0 in eleven bits (half 0x3C00 >> 4), 0.5 0x380, 2.0 in ten bits 0x200.
  EXPECT_EQ(res[i++][0], 0x3C0u | (0x380u << 11) | (0x200u << 22));
  EXPECT_EQ(res[i++][0], 0u);
  {
    // Negatives become 0, overflow the largest finite value, tiny values flush to zero.
    const uint32_t v = res[i++][0];
    EXPECT_EQ(v & 0x7FFu, 0u);
    // 0x7BF is exponent 30 with a mantissa of 63, so (1 + 63 / 64) * 2^15 = 65024. One code higher
    // would be infinity.
    EXPECT_EQ((v >> 11) & 0x7FFu, 0x7BFu);
    EXPECT_EQ(v >> 22, 0u);
    // The three values are powers of two, which the format holds without rounding, so the decoded
    // floats are compared exactly.
    const auto back = run({makeU(22, {0x3C0u | (0x380u << 11) | (0x200u << 22)})});
    EXPECT_EQ(asFloat(back[0][0]), 1.f);
    EXPECT_EQ(asFloat(back[0][1]), 0.5f);
    EXPECT_EQ(asFloat(back[0][2]), 2.f);
  }
  // One case covers both directions: the first two inputs are packed with the first in the low
  // half, and the third is split into its low and high halves.
  EXPECT_EQ(res[i][0], 0xABCD1234u);
  EXPECT_EQ(res[i][1], 0x0042u);
  EXPECT_EQ(res[i][2], 0xBEEFu);
  ++i;
  EXPECT_EQ(res[i++][0], 0x44332211u);
  // The largest value of each field, 5, 6, 5 and 16 bits wide, fills the word completely. The next
  // case uses distinct small values to show where each field starts.
  EXPECT_EQ(res[i++][0], 0xFFFFFFFFu);
  EXPECT_EQ(res[i++][0], 1u | (2u << 5) | (3u << 11) | (4u << 16));
}

TEST_F(CommonHelpers, WorkGroupVotesAgreeOverEveryPattern) {
  // Four groups of 64: none set, all set, one set (the last), all but one (the first).
  std::vector<uint32_t> votes(256, 0);
  std::fill(votes.begin() + 64, votes.begin() + 128, 1u);
  // Index 191 is 2 * 64 + 63, the last invocation of the third group. Below, index 192 is left at
  // 0 as the first of the fourth group.
  votes[191] = 1;
  std::fill(votes.begin() + 193, votes.end(), 1u);
  // The shared-flag form, and the subgroup form. Lavapipe reports subgroups large enough for the
  // group but runs it in several, so a vote decided by the subgroup size alone misses the last set
  // invocation here.
  for (const TestShader* program :
       {&TestShader::scalar_ops_comp_sprv, &TestShader::scalar_ops_subgroup_comp_sprv}) {
    SCOPED_TRACE(program == &TestShader::scalar_ops_comp_sprv ? "shared flag" : "subgroup");
    const Vantor::Shader cs         = dev->shader(program->data, program->len);
    const Vantor::ComputePipeline p = dev->pipeline(cs);
    Vantor::StorageBuffer in        = dev->ssbo(votes.data(), votes.size() * 4);
    Vantor::StorageBuffer out       = dev->ssbo(Vantor::Uninitialized, 8 * 4);
    Vantor::CommandBuffer cmd       = dev->commandBuffer();
    {
      auto enc = cmd.startEncoding(*dev);
      enc.setBinding(0, in);
      enc.setBinding(1, out);
      enc.setPipeline(p);
      enc.dispatch(4, 1, 1);
    }
    dev->submit(cmd).wait();
    std::vector<uint32_t> got(8);
    dev->readBytes(out, got.data(), 32);
    // Each group yields two words, first whether any vote was set and then whether all were. The
    // third and fourth groups therefore both give 1, 0.
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 1, 1, 1, 0, 1, 0}));
  }
}

// The 11-11-10 word with a four-bit exponent: every code is a value that packs back to the same
// bits, the decoded values are the half floats of the kept bits, and packing rounds to the nearest
// code and clamps to the range below 2.
TEST_F(CommonHelpers, ElevenElevenTenWithFourBitExponentKeepsEveryCode) {
  // A code of `mantissaBits` below a four-bit exponent, as the half float it stands for.
  auto decoded = [](uint32_t code, int mantissaBits) {
    // Exponent 0 has no implied leading one and scales by 2^-14. The others are biased by 15, so
    // with seven mantissa bits 0x780 is exponent 15 and mantissa 0, which is 1.0.
    const uint32_t e = code >> mantissaBits, m = code & ((1u << mantissaBits) - 1u);
    const double frac = double(m) / double(1u << mantissaBits);
    return float(e == 0 ? std::ldexp(frac, -14) : std::ldexp(1 + frac, int(e) - 15));
  };
  std::vector<Case> cases;
  for (uint32_t k = 0; k < 2048; ++k) {
    // The fields carry different codes, so a swap between them would show. Red counts up and green
    // down over the 2048 codes, while blue goes through its 1024 codes twice.
    const uint32_t word = k | ((2047 - k) << 11) | ((k & 0x3FFu) << 22);
    // Every word makes two cases, one that returns the decoded floats and one that returns the
    // word packed again, so their results lie at 2 * k and 2 * k + 1.
    cases.push_back(makeU(31, {word}));
    cases.push_back(makeU(32, {word}));
  }
  const auto res = run(cases);
  for (uint32_t k = 0; k < 2048; ++k) {
    SCOPED_TRACE("code " + std::to_string(k));
    const uint32_t word = k | ((2047 - k) << 11) | ((k & 0x3FFu) << 22);
    EXPECT_EQ(asFloat(res[2 * k][0]), decoded(k, 7));
    EXPECT_EQ(asFloat(res[2 * k][1]), decoded(2047 - k, 7));
    EXPECT_EQ(asFloat(res[2 * k][2]), decoded(k & 0x3FFu, 6));
    EXPECT_EQ(res[2 * k + 1][0], word);
    // Stops at the first bad code, since one mistake in the format could otherwise report failures
    // for thousands of words.
    if (HasFailure()) return;
  }

  // The expected codes follow from the exponent bias of 15: 0.5 is 14 << 7 = 0x700 and 0.25 in ten
  // bits is 13 << 6 = 0x340. The smallest codes are 2^-14 / 128 = 2^-21 and 2^-14 / 64 = 2^-20.
  const struct {
    const char* what;
    float r, g, b;
    uint32_t r11, g11, b10;
  } rows[] = {
      // 1.0 is exponent 15 with no mantissa: 15 << 7 in eleven bits, 15 << 6 in ten.
      {"one, a half and a quarter", 1, 0.5f, 0.25f, 0x780, 0x700, 0x340},
      // One step above 1 in each width, which the five-bit exponent form cannot hold.
      {"the extra mantissa bit", 1 + 1 / 128.f, 1 + 3 / 128.f, 1 + 1 / 64.f, 0x781, 0x783, 0x3C1},
      {"a quarter step rounds down, three quarters up", 1 + 0.25f / 128, 1 + 0.75f / 128, 1 + 0.75f / 64,
       0x780, 0x781, 0x3C1},
      {"the smallest code", std::ldexp(1.f, -21), 0, std::ldexp(1.f, -20), 1, 0, 1},
      {"negatives are 0, 2 and above the largest code", -1, 2, 1e6f, 0, 0x7FF, 0x3FF},
      {"just below 2 rounds to the largest code", 1.999f, 1.99f, 1.99f, 0x7FF, 0x7FF, 0x3FF},
  };
  std::vector<Case> packs;
  for (const auto& r : rows) packs.push_back(make(30, {r.r, r.g, r.b}));
  const auto packed = run(packs);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const uint32_t v = packed[i][0];
    EXPECT_EQ(v & 0x7FFu, rows[i].r11);
    EXPECT_EQ((v >> 11) & 0x7FFu, rows[i].g11);
    EXPECT_EQ(v >> 22, rows[i].b10);
  }
}
