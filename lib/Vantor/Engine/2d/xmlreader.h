#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Vantor::Detail {

// A pull reader of well-formed XML held in memory: elements, attributes and character data, one
// event at a time. Comments, processing instructions, the XML declaration and a document type
// declaration are passed over; the five predefined entities and character references are decoded;
// a UTF-8 byte order mark is skipped. Anything malformed throws std::system_error with an XmlErrc,
// its message naming the byte offset. Nesting is held in a list, never on the call stack, and
// bounded by maxDepth. Names are views into the caller's bytes, which must outlive the reader.
class XmlReader {
 public:
  enum class Event { StartElement, EndElement, Text, End };

  struct Attribute {
    std::string_view name;
    std::string value;  // references decoded, tabs and line breaks turned into spaces
  };

  static constexpr std::size_t defaultMaxDepth = 256;

  XmlReader(const void* data, std::size_t size, std::size_t maxDepth = defaultMaxDepth);

  // The next event; End once the root element has closed and only trailing markup followed.
  Event next();

  // The element of the last StartElement or EndElement.
  std::string_view name() const { return elementName; }
  // The attributes of the last StartElement, in document order.
  const std::vector<Attribute>& attributes() const { return attrs; }
  const std::string* attribute(std::string_view attrName) const;
  // The decoded characters of the last Text event (character data or a CDATA section).
  const std::string& text() const { return chars; }
  // Open elements, the one just started included.
  std::size_t depth() const { return open.size(); }
  std::size_t offset() const { return std::size_t(pos - begin); }

 private:
  [[noreturn]] void fail(int code) const;
  bool startsWith(std::string_view s) const;
  bool atSpace() const;
  void skipSpace();
  std::string_view readName();
  void readReference(std::string& out);
  void skipInstruction();
  void skipComment();
  void skipDoctype();
  void readCdata();
  void readText();
  void readStartTag();
  void readEndTag();
  void readAttributeValue(std::string& out);
  bool repeats(std::string_view attrName);

  const char* begin;
  const char* pos;
  const char* end;
  std::size_t maxDepth;
  std::vector<std::string_view> open;
  std::vector<Attribute> attrs;
  // The names of an element with many attributes, so that finding a repeated one stays linear.
  std::unordered_set<std::string_view> attrNames;
  std::string_view elementName;
  std::string chars;
  bool rootSeen     = false;
  bool closePending = false;
  bool doctypeSeen  = false;
};

}  // namespace Vantor::Detail
