/*
 * Starts the renderer over the recording backend, draws single frames, and cuts the text log into
 * parts a test can compare. Capabilities go into `api` first, then the renderer starts, then
 * `frame` returns one frame's lines, which the static helpers filter by prefix, marker or binding
 * slot.
 */
#include "rendererfakefixture.h"

#include <Vantor/graphics/device.h>

RendererFakeFixture::~RendererFakeFixture() {
  // The device is made over `api`, which goes before the rig's members do.
  stop();
}

void RendererFakeFixture::startRenderer(std::vector<std::string> args, const PackedMesh& land,
                                        Vantor::IVec3 group, const std::function<void()>& beforeRenderer) {
  // Set before `start`, because the compute programs are built in there.
  api.nextGroupSize = group;
  start(api, std::move(args), land, beforeRenderer);
  api.log.clear();
}

void RendererFakeFixture::offerShadowTechniques(bool rayQuery) {
  api.props.compute.maxInvocations         = 1024;
  api.props.compute.maxSharedMemory        = 32768;
  api.props.render.maxClipCullDistances    = 8;
  api.props.render.maxViewportSize         = Vantor::Size(16384, 16384);
  api.props.descriptors.nonUniformIndexing = true;
  api.props.descriptors.maxTexture         = 100000;
  api.props.descriptors.maxStorage         = 100000;
  api.props.raytracing.rayQuery            = rayQuery;
  // Filled last, so that the device list is made from the finished capabilities.
  api.gpus                                 = {api.props};
}

std::vector<std::string> RendererFakeFixture::frame(uint8_t fId) {
  Vantor::Attachment result = device->attachment(Vantor::TextureFormat::RGBA8, 64, 64);
  // Cleared after the target is made, so its creation is not among the frame's lines.
  api.log.clear();
  Vantor::CommandBuffer cb = device->commandBuffer();
  {
    // The inner scope ends the encoder before the log is read.
    auto enc = cb.startEncoding(*device);
    RendererAccess::drawScene(*renderer, result, enc, fId, *view, camera, 1234);
  }
  return api.log.lines;
}

std::vector<std::string> RendererFakeFixture::only(const std::vector<std::string>& lines,
                                                   const std::string& prefix) {
  std::vector<std::string> out;
  // `rfind` from position 0 tests the start of the line only: for "marker " the line "marker Fog"
  // gives "Fog".
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

size_t RendererFakeFixture::countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

std::vector<std::string> RendererFakeFixture::section(const std::vector<std::string>& lines,
                                                      const std::string& marker) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : lines) {
    if (l.rfind("marker ", 0) == 0) {
      // Stops at the next marker even if it has the same name, whereas `step` gathers every
      // occurrence.
      if (in) break;
      in = l == "marker " + marker;
      continue;
    }
    if (in) out.push_back(l);
  }
  return out;
}

std::vector<std::string> RendererFakeFixture::step(const std::vector<std::string>& lines,
                                                   const std::string& marker) {
  std::vector<std::string> out;
  bool on = false;
  for (const auto& l : lines) {
    if (l.rfind("marker ", 0) == 0)
      on = l == "marker " + marker;
    else if (on && l.rfind("create", 0) != 0 && l.rfind("~", 0) != 0 && l.rfind("barrier", 0) != 0)
      out.push_back(l);
  }
  return out;
}

std::string RendererFakeFixture::boundAt(const std::vector<std::string>& cmds, int slot) {
  // The space after the number keeps slot 1 from matching "bind 10".
  const std::string prefix = "bind " + std::to_string(slot) + " ";
  // "bind 0 tex15 mip=all nearest" gives "tex15" for slot 0.
  for (const auto& l : cmds)
    if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size(), l.find(' ', prefix.size()) - prefix.size());
  return {};
}
