/*
 * Compares the memory layout of the engine's uniform block with the one a compiled shader
 * declares, so that a field moved on one side only is caught. The shader side is read from its
 * SPIR-V by SPIRV-Cross; the engine side is a table of offsetof values under the GLSL names. No
 * device is needed.
 */
#include "graphics/sceneglobals.h"
#include "test_shader.h"

#include <spirv_cross/spirv_cross_c.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

// The member offsets of the struct in the program's first uniform block, by GLSL name.
std::map<std::string, size_t> sceneDescOffsets(const TestShader& program, size_t& structSize) {
  // On failure the result is empty or partial and structSize may keep the caller's value, so the
  // caller has to set it beforehand.
  std::map<std::string, size_t> out;
  spvc_context ctx = nullptr;
  if (spvc_context_create(&ctx) != SPVC_SUCCESS) return out;
  spvc_parsed_ir ir     = nullptr;
  spvc_compiler comp    = nullptr;
  spvc_resources res    = nullptr;
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  // Each step needs the handle made by the one before, so the chain stops at the first error. The
  // parser takes a count of 32-bit words, hence the division by 4. Exactly one uniform block is
  // required, which leaves no doubt about which one is measured.
  if (spvc_context_parse_spirv(ctx, reinterpret_cast<const SpvId*>(program.data), program.len / 4, &ir) ==
          SPVC_SUCCESS &&
      spvc_context_create_compiler(ctx, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) ==
          SPVC_SUCCESS &&
      spvc_compiler_create_shader_resources(comp, &res) == SPVC_SUCCESS &&
      spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count) ==
          SPVC_SUCCESS &&
      count == 1) {
    spvc_type block       = spvc_compiler_get_type_handle(comp, list[0].base_type_id);
    // The block wraps the scene struct as its first member, so the offsets are taken one level
    // down.
    const spvc_type_id id = spvc_type_get_member_type(block, 0);
    spvc_type desc        = spvc_compiler_get_type_handle(comp, id);
    spvc_compiler_get_declared_struct_size(comp, desc, &structSize);
    for (unsigned i = 0; i < spvc_type_get_num_member_types(desc); ++i) {
      unsigned offset = 0;
      spvc_compiler_type_struct_member_offset(comp, desc, i, &offset);
      out[spvc_compiler_get_member_name(comp, spvc_type_get_base_type_id(desc), i)] = offset;
    }
  }
  // Destroying the context frees everything created from it, also after a failed step. The names
  // are already copied into the map's strings.
  spvc_context_destroy(ctx);
  return out;
}

}  // namespace

TEST(SceneGlobalsLayout, TheCpuBlockMatchesTheProgramsSceneDesc) {
  using U = SceneGlobals::UboGlobal;
  // GLSL name, and where the engine's block keeps that field.
  const std::map<std::string, size_t> cpu = {
      {"viewProject", offsetof(U, viewProject)},
      {"viewProjectInv", offsetof(U, viewProjectInv)},
      {"viewShadow", offsetof(U, viewShadow)},
      {"viewProjectLwcInv", offsetof(U, viewProjectLwcInv)},
      {"viewShadowLwc", offsetof(U, viewShadowLwc)},
      {"viewVirtualShadow", offsetof(U, viewVirtualShadow)},
      {"viewVirtualShadowLwc", offsetof(U, viewVirtualShadowLwc)},
      {"viewProject2VirtualShadow", offsetof(U, viewProject2VirtualShadow)},
      {"vsmDdx", offsetof(U, vsmDdx)},
      {"vsmDdy", offsetof(U, vsmDdy)},
      {"view", offsetof(U, view)},
      {"project", offsetof(U, project)},
      {"projectInv", offsetof(U, projectInv)},
      {"sunDir", offsetof(U, sunDir)},
      {"waveAnim", offsetof(U, waveAnim)},
      {"ambient", offsetof(U, lightAmb)},
      {"exposure", offsetof(U, exposure)},
      {"sunColor", offsetof(U, lightCl)},
      {"GSunIntensity", offsetof(U, GSunIntensity)},
      {"frustrum", offsetof(U, frustrum)},
      {"clipInfo", offsetof(U, clipInfo)},
      {"tickCount32", offsetof(U, tickCount32)},
      {"camPos", offsetof(U, camPos)},
      {"isNight", offsetof(U, isNight)},
      {"screenResInv", offsetof(U, screenResInv)},
      {"closeupShadowSlice", offsetof(U, closeupShadowSlice)},
      {"pfxLeft", offsetof(U, pfxLeft)},
      {"underWater", offsetof(U, underWater)},
      {"pfxTop", offsetof(U, pfxTop)},
      {"luminanceMed", offsetof(U, luminanceMed)},
      {"pfxDepth", offsetof(U, pfxDepth)},
      {"plPosY", offsetof(U, plPosY)},
      {"hiZTileSize", offsetof(U, hiZTileSize)},
      {"screenRes", offsetof(U, screenRes)},
      {"cloudsDir", offsetof(U, cloudsDir)},
      {"probeGridBias", offsetof(U, probeGridBias)},
  };
  // Starting from 0 makes a failed reflection fail the size check too.
  size_t size = 0;
  const std::map<std::string, size_t> gpu = sceneDescOffsets(TestShader::scene_layout_comp_sprv, size);
  // Whole maps are compared, so a field missing on either side fails just like a shifted one.
  EXPECT_EQ(gpu, cpu);
  // Equal offsets say nothing about where the last field ends; the size covers that.
  EXPECT_EQ(size, sizeof(U));
}
