/*
 * Maps a material, a mesh kind and a pass to shader file names and render state. The choice first
 * rejects combinations the pass does not draw, then sets blending and depth from the effective
 * alpha mode, and last joins the names from a mesh token, a variant suffix, a binding part and a
 * stage extension. The result depends on the arguments alone. A changed token or suffix changes
 * the file names asked for, so the embedded programs must match.
 */
#include "materialprograms.h"

namespace {

using Blend = Vantor::RenderState::BlendMode;
using ZTest = Vantor::RenderState::ZTestMode;

// A vertex and fragment pair, used both for mesh tokens and for variant suffixes.
struct Tokens {
  const char* vert;
  const char* frag;
};

Tokens meshTokens(DrawCommands::Type t) {
  switch (t) {
    case DrawCommands::Landscape: return {"lnd", "lnd"};
    // Animated and morph meshes differ only in their vertex work and share the fragment programs
    // of plain objects.
    case DrawCommands::Animated: return {"ani", "obj"};
    case DrawCommands::Morph: return {"mph", "obj"};
    case DrawCommands::Pfx: return {"pfx", "pfx"};
    case DrawCommands::Static:
    case DrawCommands::Movable: break;
  }
  return {"obj", "obj"};
}

// The variant suffixes (vertex, fragment); null when the pass does not draw that alpha mode.
bool variants(Material::AlphaFunc a, MaterialPrograms::PipelineType pt, bool trivial, Tokens& out) {
  // The depth and shadow passes share programs; only the depth test set in choose tells them
  // apart.
  const bool depth = pt == MaterialPrograms::T_Depth || pt == MaterialPrograms::T_Shadow;
  const bool vsm   = pt == MaterialPrograms::T_Vsm;
  switch (a) {
    case Material::Solid:
      if (depth) out = {"_d", "_d"};
      else if (vsm) out = {"_v", "_v"};
      else out = {"", trivial ? "_g_s" : "_g"};
      return true;
    case Material::AlphaTest:
      if (depth) out = {"_d_at", "_d_at"};
      else if (vsm) out = {"_v_at", "_v_at"};
      else out = {"", "_g_at"};
      return true;
    case Material::Water: out = {"_f", "_w"}; break;
    case Material::Ghost: out = {"", "_x"}; break;
    case Material::Multiply:
    case Material::Multiply2:
    case Material::AdditiveLight: out = {"", "_e"}; break;
    case Material::Transparent: out = {"_f", "_f"}; break;
  }
  // Reached by the modes other than Solid and AlphaTest, which are drawn in the main pass only.
  // The suffixes are already written by then, so they count only when this is true.
  return pt == MaterialPrograms::T_Main;
}

}  // namespace

bool MaterialPrograms::choose(MaterialPrograms& out, const Material& mat, DrawCommands::Type t,
                              PipelineType pt, bool bindless, Device dev) {
  // Static and movable meshes use the same programs, so folding them gives both the same key.
  const DrawCommands::Type f = t == DrawCommands::Static ? DrawCommands::Movable : t;
  // Leaves before out is touched; ghosts are dropped here too, as isSolid is false for them.
  if (pt != T_Main && !mat.isSolid()) return false;

  // The ghost flag overrides the stored mode, so a ghost with Solid alpha takes the "_x" fragment
  // program.
  const Material::AlphaFunc a = mat.isGhost ? Material::Ghost : mat.alpha;
  // Changes only the main pass fragment name: "main_lnd_g_s" for still solid landscape,
  // "main_lnd_g" once its texture scrolls.
  const bool trivial = !mat.isGhost && f == DrawCommands::Landscape && a == Material::Solid &&
                       !mat.hasUvAnimation();
  Tokens suffix{"", ""};
  if (!variants(a, pt, trivial, suffix)) return false;
  // Particles have no water program; a water material on a particle would name a module that does
  // not exist, so it takes the forward program of its vertex twin.
  if (f == DrawCommands::Pfx && a == Material::Water) suffix.frag = "_f";

  // Clears stage names left from an earlier use of out, since each branch below fills only its own
  // stages.
  out         = MaterialPrograms{};
  out.alpha   = a;
  out.type    = f;
  out.trivial = trivial;

  Vantor::RenderState& st = out.state;
  st.setBlendSource(Blend::One);
  st.setBlendDest(Blend::Zero);
  // The shadow and Vsm passes keep the larger depth. LEqual elsewhere lets a surface pass again at
  // a depth already stored.
  st.setZTestMode(pt == T_Shadow || pt == T_Vsm ? ZTest::Greater : ZTest::LEqual);
  st.setZWriteEnabled(true);
  st.setCullFaceMode(Vantor::RenderState::CullMode::Front);
  switch (a) {
    case Material::Transparent:
      st.setBlendSource(Blend::SrcAlpha);
      st.setBlendDest(Blend::OneMinusSrcAlpha);
      // Blended surfaces test depth without writing it, so they do not hide what is drawn after
      // them.
      st.setZWriteEnabled(false);
      break;
    case Material::AdditiveLight:
      st.setBlendSource(Blend::SrcAlpha);
      st.setBlendDest(Blend::One);
      st.setZWriteEnabled(false);
      break;
    case Material::Multiply:
    case Material::Multiply2:
      // When the two products are added this gives 2 * source * destination, so a source of 0.5
      // leaves the scene unchanged.
      st.setBlendSource(Blend::DstColor);
      st.setBlendDest(Blend::SrcColor);
      st.setZWriteEnabled(false);
      break;
    default: break;
  }

  const Tokens mesh    = meshTokens(f);
  const std::string p  = std::string("main_") + mesh.vert + suffix.vert;
  const std::string q  = std::string("main_") + mesh.frag + suffix.frag;
  const char* binding  = bindless ? "_bindless" : "_slot";
  // Tested before mesh shading, so landscape water keeps its tessellation stages on devices with
  // both.
  if (a == Material::Water && f == DrawCommands::Landscape && dev.tesselation) {
    out.vert = p + binding + ".vert.sprv";
    out.tesc = p + binding + ".tesc.sprv";
    out.tese = p + binding + ".tese.sprv";
    out.frag = q + binding + ".frag.sprv";
  } else if (f == DrawCommands::Pfx) {
    // Particle names carry no binding part, whatever bindless says, and never use the mesh stage.
    out.vert = p + ".vert.sprv";
    out.frag = q + ".frag.sprv";
  } else if (dev.meshShading) {
    // The mesh stage replaces the vertex stage, so vert stays empty.
    out.mesh = p + binding + ".mesh.sprv";
    out.frag = q + binding + ".frag.sprv";
  } else {
    out.vert = p + binding + ".vert.sprv";
    out.frag = q + binding + ".frag.sprv";
  }
  return true;
}
