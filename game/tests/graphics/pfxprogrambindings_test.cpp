// The particle programs against what a particle draw binds. The command buffer keeps every slot's
// resource from one draw to the next, so a slot a program declares but the draw never sets reads
// whatever the previous draw left there: a texture where the program wants a buffer.
#include "morrak_shader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The binding numbers a SPIR-V module decorates its resources with.
std::set<std::uint32_t> declaredBindings(const MorrakShader& program) {
  std::vector<std::uint32_t> words(program.len / 4);
  std::memcpy(words.data(), program.data, words.size() * 4);
  constexpr std::uint32_t kOpDecorate = 71, kBinding = 33, kHeaderWords = 5;
  std::set<std::uint32_t> out;
  for (size_t at = kHeaderWords; at < words.size();) {
    const std::uint32_t count = words[at] >> 16, op = words[at] & 0xFFFF;
    if (count == 0 || at + count > words.size()) {
      ADD_FAILURE() << "malformed instruction at word " << at;
      break;
    }
    if (op == kOpDecorate && count >= 4 && words[at + 2] == kBinding) out.insert(words[at + 3]);
    at += count;
  }
  return out;
}

TEST(PfxProgramBindings, DeclareOnlyTheSlotsAParticleDrawBinds) {
  // Scene, particles, texture, sampler, the two cascades (or the virtual-shadow pages), scene colour
  // and depth.
  const std::set<std::uint32_t> bound = {0, 2, 6, 7, 8, 9, 12, 13};
  for (const char* name :
       {"main_pfx.vert.sprv", "main_pfx_d.vert.sprv", "main_pfx_d_at.vert.sprv", "main_pfx_f.vert.sprv",
        "main_pfx_v.vert.sprv", "main_pfx_v_at.vert.sprv", "main_pfx_d.frag.sprv", "main_pfx_d_at.frag.sprv",
        "main_pfx_e.frag.sprv", "main_pfx_e_at.frag.sprv", "main_pfx_f.frag.sprv", "main_pfx_f_at.frag.sprv",
        "main_pfx_g.frag.sprv", "main_pfx_g_at.frag.sprv", "main_pfx_v.frag.sprv", "main_pfx_v_at.frag.sprv",
        "main_pfx_x.frag.sprv", "main_pfx_x_at.frag.sprv"}) {
    SCOPED_TRACE(name);
    const std::set<std::uint32_t> declared = declaredBindings(MorrakShader::get(name));
    EXPECT_TRUE(declared.count(0) == 1) << "the scene record";
    for (const std::uint32_t slot : declared) EXPECT_TRUE(bound.count(slot) == 1) << "slot " << slot;
  }
}

}  // namespace
