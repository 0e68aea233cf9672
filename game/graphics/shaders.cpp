#include "shaders.h"

#include "morrak.h"
#include "resources.h"

#include "morrak_shaders.h"

#include <Vantor/graphics/device.h>

#include <stdexcept>
#include <string>

namespace {

struct Program {
  std::string_view name;
  const uint32_t* data;
  size_t len;
};

// The embedded programs by file name.
const Program programs[] = {
    {"triangle.vert.sprv", MorrakShaderData::triangle_vert_sprv, MorrakShaderData::triangle_vert_sprv_size},
    {"downscale.frag.sprv", MorrakShaderData::downscale_frag_sprv,
     MorrakShaderData::downscale_frag_sprv_size},
    {"bink.frag.sprv", MorrakShaderData::bink_frag_sprv, MorrakShaderData::bink_frag_sprv_size},
};

const Program& program(std::string_view name) {
  for (const Program& p : programs)
    if (p.name == name) return p;
  throw std::runtime_error("shader not found: " + std::string(name));
}

}  // namespace

Shaders* Shaders::instance = nullptr;

Shaders::Shaders() {
  instance  = this;
  downscale = postEffect("triangle", "downscale", Vantor::RenderState::ZTestMode::LEqual);
  bink      = postEffect("triangle", "bink", Vantor::RenderState::ZTestMode::Always);
}

Shaders::~Shaders() {
  if (instance == this) instance = nullptr;
}

Shaders& Shaders::inst() {
  if (instance == nullptr) throw std::logic_error("no renderer made the GPU pipelines");
  return *instance;
}

Vantor::RenderPipeline Shaders::postEffect(std::string_view vs, std::string_view fs,
                                           Vantor::RenderState::ZTestMode ztest) {
  Vantor::RenderState state;
  state.setBlendSource(Vantor::RenderState::BlendMode::One);
  state.setBlendDest(Vantor::RenderState::BlendMode::Zero);
  state.setZTestMode(ztest);
  state.setZWriteEnabled(false);
  state.setCullFaceMode(Vantor::RenderState::CullMode::Back);

  auto& device           = Resources::device();
  const Program& vert    = program(std::string(vs) + ".vert.sprv");
  const Program& frag    = program(std::string(fs) + ".frag.sprv");
  const Vantor::Shader v = device.shader(vert.data, vert.len);
  const Vantor::Shader f = device.shader(frag.data, frag.len);
  return device.pipeline(Vantor::Topology::Triangles, state, v, f);
}

bool Shaders::isVsmSupported() {
  return isVsmSupported(Resources::device().properties());
}

bool Shaders::isRtsmSupported() {
  return isRtsmSupported(Resources::device().properties(), Morrak::options().doBindless);
}

bool Shaders::isVsmSupported(const Props& p) {
  return p.compute.maxInvocations >= 1024 && p.render.maxClipCullDistances >= 4 &&
         p.render.maxViewportSize.w >= 8192 && p.render.maxViewportSize.h >= 8192;
}

bool Shaders::isRtsmSupported(const Props& p, bool bindless) {
  return bindless && p.hasStorageFormat(Vantor::TextureFormat::RG32U) &&
         p.hasStorageFormat(Vantor::TextureFormat::R11G11B10UF) && p.compute.maxInvocations >= 512 &&
         p.compute.maxSharedMemory >= 32768 && p.descriptors.nonUniformIndexing;
}
