/*
 * Declares the exceptions for lost devices, outdated swapchains, mismatched framebuffers, wrong
 * texture casts and repeated recording. They share no engine base class, so a handler for all of
 * them has to catch std::exception, placed after the specific ones.
 */
#pragma once

#include <Vantor/utility/export.h>

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace Vantor {

class VANTOR_API DeviceLostException : public std::exception {
 public:
  DeviceLostException() = default;
  explicit DeviceLostException(std::string_view message);
  DeviceLostException(std::string_view message, std::string log);
  ~DeviceLostException() override;

  const char* what() const noexcept override;
  // Gives an empty text, never null, when no log was passed; the pointer lasts only until extLog
  // changes or the exception is destroyed.
  const char* log() const noexcept { return extLog.c_str(); }

  std::string message;
  std::string extLog;
};

class VANTOR_API SwapchainSuboptimal : public std::exception {
 public:
  ~SwapchainSuboptimal() override;
  const char* what() const noexcept override;
};

class VANTOR_API IncompleteFboException : public std::exception {
 public:
  ~IncompleteFboException() override;
  const char* what() const noexcept override;
};

// Handlers for std::bad_cast catch this one too.
class VANTOR_API BadTextureCastException : public std::bad_cast {
 public:
  explicit BadTextureCastException(std::string message);
  ~BadTextureCastException() override;
  const char* what() const noexcept override;

  std::string message;
};

class VANTOR_API ConcurentRecordingException : public std::exception {
 public:
  ~ConcurentRecordingException() override;
  const char* what() const noexcept override;
};

}  // namespace Vantor
