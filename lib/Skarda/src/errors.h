#pragma once
#include <exception>
#include <optional>
#include <string>

namespace skarda {
/// Base of every exception the library throws; `what()` returns the complete text.
class Error : public std::exception {
 public:
  explicit Error(std::string&& message);

  [[nodiscard]] const char* what() const noexcept override;

  const std::string message;
};

/// A resource that cannot be parsed. The message names the resource type and, where known,
/// the context and the exception that caused the failure.
class ParserError : public Error {
 public:
  explicit ParserError(std::string&& resource_type);
  ParserError(std::string&& resource_type, std::string&& context);
  ParserError(std::string&& resource_type, const std::exception& cause);
  ParserError(std::string&& resource_type, const std::exception& cause, std::string&& context);

  const std::string resource_type;
  const std::optional<std::string> context;
  const std::optional<std::exception> cause;
};

/// An archive that cannot be mounted. The text says which way: a signature (or a compression)
/// that is not supported, or a catalogue whose structure is damaged.
class VfsBrokenDiskError : public Error {
 public:
  /// "VFS disk signature not recognized: " and the quoted signature or reason.
  explicit VfsBrokenDiskError(const std::string& signature);
  /// "VFS disk catalogue damaged: " and the quoted damage.
  static VfsBrokenDiskError damaged_catalogue(const std::string& damage);

 private:
  struct Text {
    std::string message;
  };
  explicit VfsBrokenDiskError(Text&& text);
};

class VfsFileExistsError : public Error {
 public:
  explicit VfsFileExistsError(const std::string& name);
};

class VfsNotFoundError : public Error {
 public:
  explicit VfsNotFoundError(const std::string& name);
};
}  // namespace skarda
