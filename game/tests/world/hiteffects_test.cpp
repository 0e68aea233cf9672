/*
 * Pins the names built for hit sounds and hit particles, the direction an arrow leaves in, and
 * which sounds a World asks for when something is hit. The first two tests call free functions
 * with plain values and need no world. The last one swaps the game's sound builder for a lambda
 * that writes down each requested name, so the check compares text instead of playing audio.
 */
#include "../shell/morrakfixture.h"

#include <sound/soundfx.h>
#include <world/hiteffectnames.h>
#include <world/shotdirection.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(HitEffectNames, TagsAndParticleFallback) {
  EXPECT_EQ(materialTag(MAT_GLAS), "GL");
  // A number cast into the item materials that names no known one gets the same tag as the NONE
  // group, so a name can still be built.
  EXPECT_EQ(materialTag(ItemMaterial(9)), "UD");
  EXPECT_EQ(materialTag(skarda::MaterialGroup::SNOW), "SA");
  EXPECT_EQ(materialTag(skarda::MaterialGroup::NONE), "UD");
  EXPECT_EQ(hitSoundName("IAM", materialTag(MAT_METAL), "FL"), "CS_IAM_ME_FL");
  EXPECT_EQ(hitSoundName("IHL", materialTag(MAT_CLAY), materialTag(skarda::MaterialGroup::SNOW)), "CS_IHL_CL_SA");
  EXPECT_EQ(hitSoundName("MAM", "JA", "WO"), "CS_MAM_JA_WO");

  struct Case {
    const char* first;
    const char* second;
    std::set<std::string> known;
    const char* expect;
  } cases[] = {
      {"ME", "FL", {"CPFX_IAM_ME_FL"}, "CPFX_IAM_ME_FL"},
      {"WO", "ST", {"CPFX_IAM_STONE"}, "CPFX_IAM_STONE"},
      {"WO", "ME", {"CPFX_IAM_METAL", "CPFX_IAM_WO_ME"}, "CPFX_IAM_WO_ME"},
      {"WO", "WO", {"CPFX_IAM_WOOD"}, "CPFX_IAM_WOOD"},
      {"WO", "EA", {"CPFX_IAM_STONE", "CPFX_IAM_EARTH"}, ""},  // no fallback for other tags
      {"WO", "ST", {}, ""},
  };
  // The lambda plays the particle table: a name exists only if the case lists it. The full pair is
  // preferred, so WO and ME with both names known give CPFX_IAM_WO_ME.
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const std::string got = hitParticleName("IAM", c.first, c.second, [&](std::string_view n) {
      asked.emplace_back(n);
      return c.known.count(std::string(n)) > 0;
    });
    EXPECT_EQ(got, c.expect) << c.first << "_" << c.second;
  }
  // Long names do not cut.
  const std::string longScheme(100, 'X');
  // 3 for "CS_", 100 for the scheme, 6 for "_ME_ME".
  EXPECT_EQ(hitSoundName(longScheme, "ME", "ME").size(), 3 + 100 + 6u);
}

TEST(ShotDirection, LiftAndDegenerateAims) {
  const Vantor::Vec3 origin{0, 100, 0};
  // Same height: t = L / 3, a small lift that grows with the distance.
  float lastLift = 0;
  for (float dist : {300.f, 3000.f, 6000.f}) {
    const Vantor::Vec3 aim{dist, 100, 0};
    const Vantor::Vec3 d = arrowDirection(origin, &aim, 0);
    // At 300 this gives t = 100, so x is 3 and the lift 0.049; at 6000 t is 2000 and the lift
    // 0.98.
    const float t        = dist / 3;
    EXPECT_FLOAT_EQ(d.x, dist / t);
    EXPECT_FLOAT_EQ(d.y, 0.00049f * t);
    EXPECT_GT(d.y, lastLift);
    lastLift = d.y;
  }
  // With no horizontal distance t would be 0, and dividing by it gives no usable direction.
  const Vantor::Vec3 above{0, 500, 0};
  const Vantor::Vec3 up = arrowDirection(origin, &above, 0);
  EXPECT_EQ(up, (Vantor::Vec3{0, 1, 0})) << "straight up flies along the offset, no NaN";
  // An aim equal to the origin has no offset either, so the angle in radians decides: a quarter
  // turn points along z.
  const Vantor::Vec3 same = arrowDirection(origin, &origin, float(M_PI / 2));
  EXPECT_NEAR(same.z, 1, 1e-6);
  EXPECT_NEAR(same.x, 0, 1e-6);
  const Vantor::Vec3 none = arrowDirection(origin, nullptr, float(M_PI));
  EXPECT_NEAR(none.x, -1, 1e-6);
  EXPECT_EQ(none.y, 0.f);
}

// The world's hit sounds carry the names of the materials.
class HitSounds : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    morrak->setSoundFxBuilder([this](std::string_view name, bool) {
      built.emplace_back(name);
      return SoundFx(Vantor::Sound());
    });
  }
  std::vector<std::string> built;
};

TEST_F(HitSounds, LandAndBlockNames) {
  World w("HIT.ZEN");
  w.sound().plPos      = {0, 0, 0};
  Vantor::Matrix4x4 at = Vantor::Matrix4x4::mkIdentity();
  at.translate(Vantor::Vec3{100, 0, 0});
  w.addLandHitEffect(MAT_CLAY, skarda::MaterialGroup::SNOW, at);
  w.addWeaponBlkEffect(MAT_METAL, MAT_WOOD, at);
  // Beyond 2500 cm (+ the listener's margin) nothing is even looked up.
  Vantor::Matrix4x4 far = Vantor::Matrix4x4::mkIdentity();
  // 3400 leaves room for a margin of up to 900.
  far.translate(Vantor::Vec3{3400, 0, 0});
  w.addLandHitEffect(MAT_WOOD, skarda::MaterialGroup::WOOD, far);
  EXPECT_EQ(built, (std::vector<std::string>{"CS_IHL_CL_SA", "CS_IAI_ME_WO"}));
  EXPECT_TRUE(w.objects().runningEffects().empty()) << "no particle definitions, no particles";
}

}  // namespace
