/*
 * MaterialPrograms::choose is checked from two sides. A table of single choices compares the
 * shader file names and the render state for a given material, mesh type, pass, binding mode and
 * device. A sweep over the whole input space then gathers every name chosen and compares the set
 * with one built from the naming scheme. The helpers build small materials and flatten the chosen
 * stages into one string, so that a row can state its programs as text. Nothing here needs a GPU,
 * since choose only fills in names and states.
 */
#include "graphics/materialprograms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using MP    = MaterialPrograms;
using Blend = Vantor::RenderState::BlendMode;
using ZTest = Vantor::RenderState::ZTestMode;

// A non-zero period on one axis is enough to make the texture scroll, which is what takes
// landscape off the trivial path below.
Material material(Material::AlphaFunc a, bool ghost = false, bool uvAnim = false) {
  Material m;
  m.alpha   = a;
  m.isGhost = ghost;
  if (uvAnim) m.texAniMapDirPeriod = Vantor::Point(1, 0);
  return m;
}

// Joins the non-empty stage names in a fixed order with single spaces, so a stage that should be
// absent changes the string as surely as a wrong name does. With tessellation the result has four
// names, with mesh shading two: the mesh stage and the fragment stage.
std::string stages(const MP& m) {
  std::string s;
  for (const std::string* f : {&m.vert, &m.tesc, &m.tese, &m.mesh, &m.frag})
    if (!f->empty()) s += (s.empty() ? "" : " ") + *f;
  return s;
}

// One row of the table. The trailing defaults describe an opaque draw: no blending, depth test
// LEqual, depth write on, not trivial. Rows are filled by position, so one that differs only in
// the depth test must still spell out both blend factors before it.
struct Case {
  const char* what;
  Material mat;
  DrawCommands::Type type;
  MP::PipelineType pass;
  bool bindless;
  MP::Device dev;
  // Empty when the pass does not draw the material.
  std::string programs;
  Blend src = Blend::One, dst = Blend::Zero;
  ZTest z     = ZTest::LEqual;
  bool zWrite = true;
  bool trivial = false;
};

}  // namespace

TEST(ShadersMaterialChoice, ProgramsAndStatesPerAlphaMeshAndPass) {
  const MP::Device plain{false, false}, tess{true, false}, mesh{false, true};
  // A name is built from the mesh token, the pass or shading letter, an optional _at for alpha
  // test, and the binding suffix. An alpha-tested morph mesh in a bindless shadow pass thus gets
  // main_mph_d_at_bindless for its vertex stage, while its fragment stage uses the shared obj
  // token. Water uses the forward vertex program but keeps opaque blending and depth writes,
  // unlike the other forward kinds listed here.
  const std::vector<Case> cases = {
      {"animated alpha test in the G-buffer, bindless", material(Material::AlphaTest), DrawCommands::Animated,
       MP::T_Main, true, plain, "main_ani_bindless.vert.sprv main_obj_g_at_bindless.frag.sprv"},
      {"landscape water with tessellation", material(Material::Water), DrawCommands::Landscape, MP::T_Main, false,
       tess,
       "main_lnd_f_slot.vert.sprv main_lnd_f_slot.tesc.sprv main_lnd_f_slot.tese.sprv main_lnd_w_slot.frag.sprv"},
      {"landscape water without tessellation", material(Material::Water), DrawCommands::Landscape, MP::T_Main,
       false, plain, "main_lnd_f_slot.vert.sprv main_lnd_w_slot.frag.sprv"},
      {"object water is never tessellated", material(Material::Water), DrawCommands::Movable, MP::T_Main, false,
       tess, "main_obj_f_slot.vert.sprv main_obj_w_slot.frag.sprv"},
      {"transparent movable in the colour pass", material(Material::Transparent), DrawCommands::Movable,
       MP::T_Main, false, plain, "main_obj_f_slot.vert.sprv main_obj_f_slot.frag.sprv", Blend::SrcAlpha,
       Blend::OneMinusSrcAlpha, ZTest::LEqual, false},
      {"transparent has no depth pass", material(Material::Transparent), DrawCommands::Movable, MP::T_Depth,
       false, plain, ""},
      {"water has no shadow pass", material(Material::Water), DrawCommands::Landscape, MP::T_Shadow, false, plain,
       ""},
      {"a ghost is never solid for the depth pass", material(Material::Solid, true), DrawCommands::Movable,
       MP::T_Depth, false, plain, ""},
      {"static is drawn as movable", material(Material::Solid), DrawCommands::Static, MP::T_Depth, false, plain,
       "main_obj_d_slot.vert.sprv main_obj_d_slot.frag.sprv"},
      {"shadow cascades test greater", material(Material::AlphaTest), DrawCommands::Morph, MP::T_Shadow, true,
       plain, "main_mph_d_at_bindless.vert.sprv main_obj_d_at_bindless.frag.sprv", Blend::One, Blend::Zero,
       ZTest::Greater},
      {"virtual shadow pages test greater", material(Material::Solid), DrawCommands::Landscape, MP::T_Vsm, false,
       plain, "main_lnd_v_slot.vert.sprv main_lnd_v_slot.frag.sprv", Blend::One, Blend::Zero, ZTest::Greater,
       true, true},
      {"solid landscape without scrolling is trivial", material(Material::Solid), DrawCommands::Landscape,
       MP::T_Main, false, plain, "main_lnd_slot.vert.sprv main_lnd_g_s_slot.frag.sprv", Blend::One, Blend::Zero,
       ZTest::LEqual, true, true},
      {"scrolling landscape is not trivial", material(Material::Solid, false, true), DrawCommands::Landscape,
       MP::T_Main, false, plain, "main_lnd_slot.vert.sprv main_lnd_g_slot.frag.sprv"},
      {"solid object is not trivial", material(Material::Solid), DrawCommands::Movable, MP::T_Main, false, plain,
       "main_obj_slot.vert.sprv main_obj_g_slot.frag.sprv"},
      {"a ghost landscape is drawn as ghost and not trivial", material(Material::Solid, true),
       DrawCommands::Landscape, MP::T_Main, false, plain, "main_lnd_slot.vert.sprv main_lnd_x_slot.frag.sprv"},
      {"additive light is emissive", material(Material::AdditiveLight), DrawCommands::Movable, MP::T_Main, false,
       plain, "main_obj_slot.vert.sprv main_obj_e_slot.frag.sprv", Blend::SrcAlpha, Blend::One, ZTest::LEqual,
       false},
      {"multiply blends by the destination", material(Material::Multiply2), DrawCommands::Animated, MP::T_Main,
       true, plain, "main_ani_bindless.vert.sprv main_obj_e_bindless.frag.sprv", Blend::DstColor, Blend::SrcColor,
       ZTest::LEqual, false},
      {"particles take no binding suffix", material(Material::Transparent), DrawCommands::Pfx, MP::T_Main, true,
       mesh, "main_pfx_f.vert.sprv main_pfx_f.frag.sprv", Blend::SrcAlpha, Blend::OneMinusSrcAlpha,
       ZTest::LEqual, false},
      {"water particles take the forward program", material(Material::Water), DrawCommands::Pfx, MP::T_Main,
       false, plain, "main_pfx_f.vert.sprv main_pfx_f.frag.sprv"},
      {"particle depth", material(Material::AlphaTest), DrawCommands::Pfx, MP::T_Depth, false, plain,
       "main_pfx_d_at.vert.sprv main_pfx_d_at.frag.sprv"},
      {"mesh shading swaps the vertex stage", material(Material::AlphaTest), DrawCommands::Movable, MP::T_Main,
       false, mesh, "main_obj_slot.mesh.sprv main_obj_g_at_slot.frag.sprv"},
      {"mesh shading for landscape water", material(Material::Water), DrawCommands::Landscape, MP::T_Main, true,
       mesh, "main_lnd_f_bindless.mesh.sprv main_lnd_w_bindless.frag.sprv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row, so no stage name can carry over from the row before.
    MP m;
    const bool drawn = MP::choose(m, c.mat, c.type, c.pass, c.bindless, c.dev);
    // A fatal check: on a mismatch the test ends here, because names and states mean nothing when
    // the draw decision itself is wrong. Rows with an empty string go no further.
    ASSERT_EQ(drawn, !c.programs.empty());
    if (!drawn) continue;
    EXPECT_EQ(stages(m), c.programs);
    EXPECT_EQ(m.state.blendSource(), c.src);
    EXPECT_EQ(m.state.blendDest(), c.dst);
    EXPECT_EQ(m.state.zTestMode(), c.z);
    EXPECT_EQ(m.state.isZWriteEnabled(), c.zWrite);
    // Culling is the same for every drawn row, so it is not a column of the table.
    EXPECT_EQ(m.state.cullFaceMode(), Vantor::RenderState::CullMode::Front);
    EXPECT_EQ(m.trivial, c.trivial);
  }
}

TEST(ShadersMaterialChoice, KeysFoldGhostsAndStaticMeshes) {
  MP a, b;
  // The empty braces give a device with neither tessellation nor mesh shading. The ghost flag wins
  // over the material's own Transparent kind, and Static becomes Movable, so the filled-in alpha
  // and type are the folded values and not the inputs. Code that keys pipelines on them shares one
  // entry between the two mesh types.
  ASSERT_TRUE(MP::choose(a, material(Material::Transparent, true), DrawCommands::Static, MP::T_Main, false, {}));
  EXPECT_EQ(a.alpha, Material::Ghost);
  EXPECT_EQ(a.type, DrawCommands::Movable);
  EXPECT_FALSE(a.trivial);
  ASSERT_TRUE(MP::choose(b, material(Material::Transparent, true), DrawCommands::Movable, MP::T_Main, false, {}));
  EXPECT_EQ(stages(a), stages(b));
}

// Over every input, the choice names exactly the material programs the renderer embeds, but for the
// five that no material reaches.
TEST(ShadersMaterialChoice, ChoicesCoverTheMaterialProgramSet) {
  // The set is built from the naming scheme alone, without calling choose, so the two sides are
  // independent. It comes to 157 names: 96 vertex and mesh, 4 tessellation, 42 landscape and
  // object fragment, and 15 for particles.
  std::set<std::string> expected;
  const char* binds[] = {"_slot", "_bindless"};
  // Four mesh tokens, six variants, two bindings and two stages make 96 names. Each vertex program
  // has a mesh-shading twin.
  for (const char* tok : {"lnd", "obj", "ani", "mph"})
    for (const char* v : {"", "_d", "_d_at", "_v", "_v_at", "_f"})
      for (const char* b : binds)
        for (const char* st : {".vert.sprv", ".mesh.sprv"}) expected.insert(std::string("main_") + tok + v + b + st);
  // Tessellation exists only for the forward landscape program, the one water uses.
  for (const char* b : binds)
    for (const char* st : {".tesc.sprv", ".tese.sprv"}) expected.insert(std::string("main_lnd_f") + b + st);
  // Landscape has one fragment variant more than objects: _g_s, the trivial program for solid,
  // non-scrolling ground.
  for (const char* v : {"_d", "_d_at", "_e", "_f", "_g", "_g_at", "_g_s", "_v", "_v_at", "_w", "_x"})
    for (const char* b : binds) expected.insert(std::string("main_lnd") + v + b + ".frag.sprv");
  for (const char* v : {"_d", "_d_at", "_e", "_f", "_g", "_g_at", "_v", "_v_at", "_w", "_x"})
    for (const char* b : binds) expected.insert(std::string("main_obj") + v + b + ".frag.sprv");
  // Particle names carry no binding suffix and have no mesh-shading twin.
  for (const char* v : {"", "_d", "_d_at", "_f", "_v", "_v_at"}) expected.insert(std::string("main_pfx") + v + ".vert.sprv");
  // There is no _w here, because water particles take the forward program.
  for (const char* v : {"_d", "_d_at", "_e", "_f", "_g", "_g_at", "_v", "_v_at", "_x"})
    expected.insert(std::string("main_pfx") + v + ".frag.sprv");

  std::set<std::string> chosen;
  // The bounds are written out by hand and cover 8 kinds, 4 flag pairs, 6 mesh types, 4 passes, 4
  // devices and 2 bindings, 6144 calls in all. An enumerator added past the end of one of these
  // ranges is not visited until its bound is raised.
  for (int a = 0; a <= 7; ++a)
    for (int flags = 0; flags < 4; ++flags)
      for (int t = 0; t <= 5; ++t)
        for (int pt = 0; pt <= 3; ++pt)
          for (int dev = 0; dev < 4; ++dev)
            for (bool bindless : {false, true}) {
              // Bit 0 of flags is the ghost flag and bit 1 is scrolling; in dev, bit 0 is
              // tessellation and bit 1 mesh shading. Non-zero values turn into true on conversion.
              MP m;
              if (!MP::choose(m, material(Material::AlphaFunc(a), flags & 1, flags & 2), DrawCommands::Type(t),
                              MP::PipelineType(pt), bindless, MP::Device{bool(dev & 1), bool(dev & 2)}))
                continue;
              for (const std::string* f : {&m.vert, &m.tesc, &m.tese, &m.mesh, &m.frag})
                if (!f->empty()) chosen.insert(*f);
            }
  // Equality works both ways: it fails for a listed program that no input reaches and for a chosen
  // name that is not on the list.
  EXPECT_EQ(chosen, expected);
  for (const char* never : {"main_lnd_g_tx_slot.frag.sprv", "main_lnd_g_tx_bindless.frag.sprv",
                            "main_pfx_e_at.frag.sprv", "main_pfx_f_at.frag.sprv", "main_pfx_x_at.frag.sprv"})
    EXPECT_EQ(chosen.count(never), 0u) << never;
}
