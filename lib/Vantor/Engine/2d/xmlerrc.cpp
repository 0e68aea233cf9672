/*
 * Turns the XML reader's error codes into std::error_code values with readable texts.
 * make_error_code pairs a code with the one shared category, which looks the text up by number.
 */
#include "xmlerrc.h"

#include <array>
#include <string_view>

namespace Vantor::Detail {

namespace {

// The order follows XmlErrc, whose values start at 1: code 4, UnclosedElement, reads entry 3.
constexpr std::array<std::string_view, 15> messages = {
    "no root element",
    "a second root element",
    "text outside the root element",
    "an element is not closed",
    "a closing tag does not match the open element",
    "a malformed name",
    "a malformed attribute",
    "an attribute given twice",
    "a malformed or unknown reference",
    "markup cut off by the end of the data",
    "a malformed comment",
    "an XML declaration that is not at the start",
    "a document type declaration that is not before the root",
    "a character that is not allowed here",
    "elements nested too deeply",
};

}  // namespace

const XmlErrCategory& XmlErrCategory::instance() {
  // Categories compare by address, so every code must refer to this one object.
  static const XmlErrCategory category;
  return category;
}

const char* XmlErrCategory::name() const noexcept {
  return "xml";
}

std::string XmlErrCategory::message(int code) const {
  if (code < 1 || std::size_t(code) > messages.size()) return "(unrecognized error)";
  return std::string(messages[std::size_t(code - 1)]);
}

std::error_code make_error_code(XmlErrc e) {
  return {int(e), XmlErrCategory::instance()};
}

}  // namespace Vantor::Detail
