/*
 * Declares the engine's error codes for system, graphics and sound, so that they can be carried by
 * std::error_code and std::system_error. An enumerator converts by itself: the trait at the end
 * admits it, and its type selects the make_error_code that ties it to the matching category.
 */
#pragma once

#include <Vantor/utility/export.h>

#include <string>
#include <system_error>

namespace Vantor {

// The values index the message table in errors.cpp, so they must start at 0 and stay without gaps.
enum class SystemErrc : int {
  InvalidWindowClass   = 0,
  UnableToCreateWindow = 1,
  UnableToOpenFile     = 2,
  UnableToLoadAsset    = 3,
  UnableToSaveAsset    = 4,
};

enum class GraphicsErrc : int {
  NoDevice                     = 0,
  OutOfVideoMemory             = 1,
  OutOfHostMemory              = 2,
  InvalidShaderModule          = 3,
  UnsupportedTextureFormat     = 4,
  InvalidUniformBuffer         = 5,
  InvalidTexture               = 6,
  InvalidBufferUpdate          = 7,
  TooLargeBuffer               = 8,
  TooLargeTexture              = 9,
  InvalidStorageBuffer         = 10,
  DrawCallWithoutFbo           = 11,
  ComputeCallInRenderPass      = 12,
  UnsupportedExtension         = 13,
  InvalidAccelerationStructure = 14,
};

// NoDevice is 0 here as in GraphicsErrc, so a bare number means nothing without its category.
enum class SoundErrc : int {
  NoDevice             = 0,
  InvalidChannelsCount = 1,
};

class VANTOR_API SystemErrCategory : public std::error_category {
 public:
  static SystemErrCategory& instance();
  const char* name() const noexcept override;
  std::string message(int code) const override;
};

class VANTOR_API GraphicsErrCategory : public std::error_category {
 public:
  static GraphicsErrCategory& instance();
  const char* name() const noexcept override;
  std::string message(int code) const override;
};

class VANTOR_API SoundErrCategory : public std::error_category {
 public:
  static SoundErrCategory& instance();
  const char* name() const noexcept override;
  std::string message(int code) const override;
};

// The conversion finds these by argument-dependent lookup, so they must stay in the namespace of
// the enums.
VANTOR_API std::error_code make_error_code(SystemErrc e);
VANTOR_API std::error_code make_error_code(GraphicsErrc e);
VANTOR_API std::error_code make_error_code(SoundErrc e);

}  // namespace Vantor

template <>
struct std::is_error_code_enum<Vantor::SystemErrc> : std::true_type {};
template <>
struct std::is_error_code_enum<Vantor::GraphicsErrc> : std::true_type {};
template <>
struct std::is_error_code_enum<Vantor::SoundErrc> : std::true_type {};
