#include "vbuffer.h"

#include "vdevice.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>
#include <utility>

namespace Vantor::Detail {

VBuffer::VBuffer(VBuffer&& other) noexcept
    : impl(other.impl), nonUniqId(other.nonUniqId), alloc(other.alloc), page(other.page) {
  other.impl  = VK_NULL_HANDLE;
  other.alloc = nullptr;
  other.page  = {};
}

VBuffer& VBuffer::operator=(VBuffer&& other) noexcept {
  std::swap(impl, other.impl);
  std::swap(nonUniqId, other.nonUniqId);
  std::swap(alloc, other.alloc);
  std::swap(page, other.page);
  return *this;
}

VBuffer::~VBuffer() {
  if (alloc == nullptr) return;
  if (impl != VK_NULL_HANDLE) vkDestroyBuffer(alloc->device()->device.impl, impl, nullptr);
  if (page.page != nullptr) alloc->free(page);
}

namespace {
// Device-local buffers are written through staging copies, which arrive with the upload engine.
void requireHostVisible(const VBuffer& b) {
  if (!b.isHostVisible()) throw std::system_error(GraphicsErrc::UnsupportedExtension);
}
}  // namespace

void VBuffer::update(const void* data, size_t offset, size_t size) {
  requireHostVisible(*this);
  if (!alloc->update(*this, data, offset, size)) throw std::system_error(GraphicsErrc::InvalidBufferUpdate);
}

void VBuffer::read(void* out, size_t offset, size_t size) {
  requireHostVisible(*this);
  if (!alloc->read(*this, out, offset, size)) throw std::system_error(GraphicsErrc::InvalidBufferUpdate);
}

void VBuffer::fill(uint32_t value, size_t offset, size_t size) {
  requireHostVisible(*this);
  if (!alloc->fill(*this, value, offset, size)) throw std::system_error(GraphicsErrc::InvalidBufferUpdate);
}

}  // namespace Vantor::Detail
