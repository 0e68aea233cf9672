#include "videobuffer.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

namespace Vantor::Detail {

void VideoBuffer::update(const void* data, size_t offset, size_t size) {
  if (size == 0) return;
  // Written so that a huge offset cannot wrap around the sum.
  if (offset > sz || size > sz - offset) throw std::system_error(GraphicsErrc::InvalidBufferUpdate);
  impl->update(data, offset, size);
}

}  // namespace Vantor::Detail
