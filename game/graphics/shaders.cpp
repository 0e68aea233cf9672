#include "shaders.h"

#include "morrak.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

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
