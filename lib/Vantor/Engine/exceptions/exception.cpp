/*
 * Holds the texts and destructors of the engine's exceptions; those with a stored message return
 * it, the others a fixed literal.
 */
#include "exception.h"

#include <utility>

using namespace Vantor;

DeviceLostException::DeviceLostException(std::string_view message) : message(message) {}

DeviceLostException::DeviceLostException(std::string_view message, std::string log)
    : message(message), extLog(std::move(log)) {}

// As the first virtual function defined outside the class, the destructor decides under the
// Itanium ABI that the vtable and type info are emitted here.
DeviceLostException::~DeviceLostException() = default;

const char* DeviceLostException::what() const noexcept {
  // An exception made without a message still has a text to show.
  return message.empty() ? "device is lost" : message.c_str();
}

SwapchainSuboptimal::~SwapchainSuboptimal() = default;

const char* SwapchainSuboptimal::what() const noexcept {
  return "swapchain no longer matches the surface properties";
}

IncompleteFboException::~IncompleteFboException() = default;

const char* IncompleteFboException::what() const noexcept { return "inconsistent framebuffer dimensions"; }

// The moved name is the parameter, which hides the member inside the initializer.
BadTextureCastException::BadTextureCastException(std::string message) : message(std::move(message)) {}

BadTextureCastException::~BadTextureCastException() = default;

const char* BadTextureCastException::what() const noexcept { return message.c_str(); }

ConcurentRecordingException::~ConcurentRecordingException() = default;

const char* ConcurentRecordingException::what() const noexcept {
  return "the command buffer is already in recording state";
}
