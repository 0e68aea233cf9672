#pragma once

#include <string>
#include <system_error>

namespace Vantor::Detail {

// Why the XML reader refused a document; carried by the std::system_error it throws.
enum class XmlErrc : int {
  NoRootElement = 1,
  SecondRootElement,
  TextOutsideRoot,
  UnclosedElement,
  MismatchedTag,
  BadName,
  BadAttribute,
  DuplicateAttribute,
  BadReference,
  Unterminated,
  BadComment,
  MisplacedDeclaration,
  MisplacedDoctype,
  BadCharacter,
  TooDeep,
};

class XmlErrCategory : public std::error_category {
 public:
  static const XmlErrCategory& instance();
  const char* name() const noexcept override;
  std::string message(int code) const override;
};

std::error_code make_error_code(XmlErrc e);

}  // namespace Vantor::Detail

template <>
struct std::is_error_code_enum<Vantor::Detail::XmlErrc> : std::true_type {};
