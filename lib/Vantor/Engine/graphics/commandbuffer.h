#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class Device;
template <class T>
class Encoder;

// Owns one backend command buffer; `startEncoding` records into it, one encoder at a time.
class VANTOR_API CommandBuffer final {
 public:
  CommandBuffer() = default;
  CommandBuffer(CommandBuffer&& other) noexcept;
  CommandBuffer& operator=(CommandBuffer&& other) noexcept;
  ~CommandBuffer();

  bool isEmpty() const { return !impl; }
  // Refuses a buffer whose previous recording is still open; an empty buffer, or one of another
  // device, is first replaced by a new one of `device`.
  Encoder<CommandBuffer> startEncoding(Device& device);

 private:
  CommandBuffer(Device& dev, AbstractGraphicsApi::CommandBuffer* impl);

  Device* dev = nullptr;
  Detail::DPtr<AbstractGraphicsApi::CommandBuffer*> impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
