/*
 * Builds the complete message of each exception at construction, so that what() only hands out a
 * stored string and cannot fail. The constructors assemble their text and pass it up to Error,
 * while ParserError also keeps the parts as separate fields. The pointer from what() lives as long
 * as the exception object.
 */
#include <skarda/errors.h>

#include <utility>

namespace skarda {
namespace {
const std::string parser_prefix = "failed parsing resource of type ";
}

Error::Error(std::string&& message) : message(std::move(message)) {}

const char* Error::what() const noexcept {
  return message.c_str();
}

ParserError::ParserError(std::string&& resource_type)
    : Error(parser_prefix + resource_type), resource_type(std::move(resource_type)) {}

// The base is initialized before the members, so the message copies both strings while they are
// still intact; only then are they moved into the fields.
ParserError::ParserError(std::string&& resource_type, std::string&& context)
    : Error(parser_prefix + resource_type + " [context: " + context + "]"),
      resource_type(std::move(resource_type)),
      context(std::move(context)) {}

// The cause's text goes into the message here because the stored copy is a plain std::exception
// and keeps nothing of a derived type.
ParserError::ParserError(std::string&& resource_type, const std::exception& cause)
    : Error(parser_prefix + resource_type + " due to [" + cause.what() + "]"),
      resource_type(std::move(resource_type)),
      cause(cause) {}

ParserError::ParserError(std::string&& resource_type, const std::exception& cause, std::string&& context)
    : Error(parser_prefix + resource_type + " due to [" + cause.what() + "] [context: " + context + "]"),
      resource_type(std::move(resource_type)),
      context(std::move(context)),
      cause(cause) {}

VfsBrokenDiskError::VfsBrokenDiskError(const std::string& signature)
    : Error("VFS disk signature not recognized: \"" + signature + "\"") {}

// Takes a finished message; the Text wrapper keeps this overload apart from the public one, which
// would add the signature wording.
VfsBrokenDiskError::VfsBrokenDiskError(Text&& text) : Error(std::move(text.message)) {}

VfsBrokenDiskError VfsBrokenDiskError::damaged_catalogue(const std::string& damage) {
  return VfsBrokenDiskError(Text{"VFS disk catalogue damaged: \"" + damage + "\""});
}

VfsFileExistsError::VfsFileExistsError(const std::string& name) : Error("file exists: \"" + name + "\"") {}

VfsNotFoundError::VfsNotFoundError(const std::string& name) : Error("not found: \"" + name + "\"") {}
}  // namespace skarda
