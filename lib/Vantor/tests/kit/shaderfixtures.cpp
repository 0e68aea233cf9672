/*
 * Lists the compiled shader programs in one table and finds them by file name. shaderFixture()
 * searches the table that shaderFixtures() builds, and shaderWords() copies the words of the entry
 * it finds. The entries themselves point at the arrays of vantor_shaders.h.
 */
#include "shaderfixtures.h"

#include "vantor_shaders.h"

#include <stdexcept>
#include <string>

namespace vantor_kit {

const std::vector<ShaderFixture>& shaderFixtures() {
  // Built at the first call and kept until the program ends, so references to its entries stay
  // valid. A new shader needs a row here to be found by name. The array is named after the file,
  // with the dot as an underscore and _sprv added: ext_payload20.task becomes
  // ext_payload20_task_sprv.
  static const std::vector<ShaderFixture> all = {
      {"basic.vert", basic_vert_sprv, basic_vert_sprv_size},
      {"basic.frag", basic_frag_sprv, basic_frag_sprv_size},
      {"ints.vert", ints_vert_sprv, ints_vert_sprv_size},
      {"double.vert", double_vert_sprv, double_vert_sprv_size},
      {"tess.tesc", tess_tesc_sprv, tess_tesc_sprv_size},
      {"tess.tese", tess_tese_sprv, tess_tese_sprv_size},
      {"basic.geom", basic_geom_sprv, basic_geom_sprv_size},
      {"groups.comp", groups_comp_sprv, groups_comp_sprv_size},
      {"resources.comp", resources_comp_sprv, resources_comp_sprv_size},
      {"bindless.frag", bindless_frag_sprv, bindless_frag_sprv_size},
      {"bindless15.frag", bindless15_frag_sprv, bindless15_frag_sprv_size},
      {"highbinding.frag", highbinding_frag_sprv, highbinding_frag_sprv_size},
      {"task.task", task_task_sprv, task_task_sprv_size},
      {"mesh.mesh", mesh_mesh_sprv, mesh_mesh_sprv_size},
      {"nv_thread.mesh", nv_thread_mesh_sprv, nv_thread_mesh_sprv_size},
      {"nv_branch.mesh", nv_branch_mesh_sprv, nv_branch_mesh_sprv_size},
      {"nv_unknown.mesh", nv_unknown_mesh_sprv, nv_unknown_mesh_sprv_size},
      {"nv_calls.mesh", nv_calls_mesh_sprv, nv_calls_mesh_sprv_size},
      {"nv_wide.mesh", nv_wide_mesh_sprv, nv_wide_mesh_sprv_size},
      {"ext_quad.mesh", ext_quad_mesh_sprv, ext_quad_mesh_sprv_size},
      {"ext_block.mesh", ext_block_mesh_sprv, ext_block_mesh_sprv_size},
      {"ext_tag.mesh", ext_tag_mesh_sprv, ext_tag_mesh_sprv_size},
      {"ext_payload.mesh", ext_payload_mesh_sprv, ext_payload_mesh_sprv_size},
      {"ext_deferred.mesh", ext_deferred_mesh_sprv, ext_deferred_mesh_sprv_size},
      {"ext_distances.mesh", ext_distances_mesh_sprv, ext_distances_mesh_sprv_size},
      {"ext_payload.task", ext_payload_task_sprv, ext_payload_task_sprv_size},
      {"ext_payload20.task", ext_payload20_task_sprv, ext_payload20_task_sprv_size},
      {"ext_payload40.task", ext_payload40_task_sprv, ext_payload40_task_sprv_size},
      {"tag.frag", tag_frag_sprv, tag_frag_sprv_size},
      {"color.frag", color_frag_sprv, color_frag_sprv_size},
      {"who.frag", who_frag_sprv, who_frag_sprv_size},
      {"ext_large.mesh", ext_large_mesh_sprv, ext_large_mesh_sprv_size},
      {"store_half.comp", store_half_comp_sprv, store_half_comp_sprv_size},
      {"fetch_texels.comp", fetch_texels_comp_sprv, fetch_texels_comp_sprv_size},
      {"ray_shadow.comp", ray_shadow_comp_sprv, ray_shadow_comp_sprv_size},
      {"bindless_fetch.comp", bindless_fetch_comp_sprv, bindless_fetch_comp_sprv_size},
  };
  return all;
}

const ShaderFixture& shaderFixture(std::string_view name) {
  // The whole name has to match, extension included: "basic" finds nothing, as basic.vert,
  // basic.frag and basic.geom are separate entries.
  for (auto& f : shaderFixtures())
    if (name == f.name) return f;
  throw std::out_of_range("no shader fixture " + std::string(name));
}

std::vector<uint32_t> shaderWords(std::string_view name) {
  const auto& f = shaderFixture(name);
  // The size is in bytes while the pointer moves in words of 4 bytes: 1000 bytes end 250 words on.
  // Without the division the copy would run far past the array.
  return std::vector<uint32_t>(f.words, f.words + f.bytes / sizeof(uint32_t));
}

}  // namespace vantor_kit
