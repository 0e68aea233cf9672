/*
 * Moves ownership of a backend command buffer together with its device pointer, and opens encoders
 * on it.
 */
#include "commandbuffer.h"

#include <Vantor/exceptions/exception.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <utility>

namespace Vantor {

CommandBuffer::CommandBuffer(Device& dev, AbstractGraphicsApi::CommandBuffer* impl) : dev(&dev), impl(impl) {}

CommandBuffer::CommandBuffer(CommandBuffer&& other) noexcept : dev(other.dev), impl(std::move(other.impl)) {
  other.dev = nullptr;
}

// Both members are swapped so that the device pointer keeps matching its buffer.
CommandBuffer& CommandBuffer::operator=(CommandBuffer&& other) noexcept {
  std::swap(dev, other.dev);
  std::swap(impl.handler, other.impl.handler);
  return *this;
}

CommandBuffer::~CommandBuffer() = default;

Encoder<CommandBuffer> CommandBuffer::startEncoding(Device& device) {
  // This check precedes the replacement below, so an open recording is not dropped by switching to
  // another device.
  if (impl && impl->isRecording()) throw ConcurentRecordingException();
  if (!impl || dev != &device) *this = device.commandBuffer();
  return Encoder<CommandBuffer>(*this);
}

}  // namespace Vantor
