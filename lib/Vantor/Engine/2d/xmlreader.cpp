/*
 * Reads XML by moving one cursor through a block of bytes and returning an event for each call of
 * next. The characters at the cursor decide which read or skip method runs; each leaves the cursor
 * just behind what it took, and after a skipped piece the loop goes on to the next. A list of open
 * element names checks that tags nest, and flags remember whether a root and a document type have
 * passed. Errors leave through fail, which reports the cursor's position, so several methods first
 * move it back to the start of the bad piece.
 */
#include "xmlreader.h"

#include "xmlerrc.h"

#include <cstdint>
#include <cstring>
#include <system_error>

namespace Vantor::Detail {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The C0 controls other than tab and the line breaks are no XML characters.
bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 && !isSpace(c);
}

// Bytes from 0x80 up belong to UTF-8 sequences and are accepted without decoding, so non-ASCII
// names pass whole.
bool isNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Zero and the surrogates are left out, so a reference to 0xD800 is refused.
bool isXmlChar(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Each trailing byte carries six bits: 0x20AC takes the three-byte form and becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

XmlReader::XmlReader(const void* data, std::size_t size, std::size_t maxDepth)
    : begin(static_cast<const char*>(data)), pos(begin), end(begin + size), maxDepth(maxDepth) {
  // A null block becomes an empty text whatever size was passed, so next reports a missing root.
  if (data == nullptr) begin = pos = end = "";
  static constexpr char bom[] = "\xEF\xBB\xBF";
  if (startsWith(std::string_view(bom, 3))) pos += 3;
}

const std::string* XmlReader::attribute(std::string_view attrName) const {
  for (const Attribute& a : attrs)
    if (a.name == attrName) return &a.value;
  return nullptr;
}

void XmlReader::fail(int code) const {
  throw std::system_error(XmlErrc(code), "at byte " + std::to_string(offset()));
}

bool XmlReader::startsWith(std::string_view s) const {
  return std::size_t(end - pos) >= s.size() && std::memcmp(pos, s.data(), s.size()) == 0;
}

bool XmlReader::atSpace() const {
  return pos < end && isSpace(*pos);
}

void XmlReader::skipSpace() {
  while (atSpace()) ++pos;
}

std::string_view XmlReader::readName() {
  if (pos == end || !isNameStart(*pos)) fail(int(XmlErrc::BadName));
  const char* from = pos;
  while (pos < end && isNameChar(*pos)) ++pos;
  return {from, std::size_t(pos - from)};
}

void XmlReader::readReference(std::string& out) {
  const char* from = pos;
  ++pos;  // '&'
  if (pos < end && *pos == '#') {
    ++pos;
    const bool hex = pos < end && *pos == 'x';
    if (hex) ++pos;
    std::uint32_t cp   = 0;
    std::size_t digits = 0;
    for (; pos < end && *pos != ';'; ++pos, ++digits) {
      const char c = *pos;
      std::uint32_t d;
      if (c >= '0' && c <= '9')
        d = std::uint32_t(c - '0');
      else if (hex && c >= 'a' && c <= 'f')
        d = std::uint32_t(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F')
        d = std::uint32_t(c - 'A' + 10);
      else
        break;
      // Past the last code point the value stays out of range without overflowing.
      cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + d;
    }
    // The digit loop also stops at a character that is no digit, so only a semicolon here proves
    // the number complete.
    if (digits == 0 || pos == end || *pos != ';' || !isXmlChar(cp)) {
      pos = from;
      fail(int(XmlErrc::BadReference));
    }
    ++pos;
    appendUtf8(out, cp);
    return;
  }
  // The semicolon is part of each name, so a longer word that merely starts with "lt" does not
  // match.
  static constexpr struct {
    std::string_view name;
    char value;
  } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  for (const auto& e : entities) {
    if (startsWith(e.name)) {
      pos += e.name.size();
      out += e.value;
      return;
    }
  }
  pos = from;
  fail(int(XmlErrc::BadReference));
}

void XmlReader::skipInstruction() {
  const char* from = pos;
  pos += 2;  // "<?"
  const std::string_view target = readName();
  // Setting bit 0x20 folds the case, so XML in capitals counts as the declaration too, while a
  // longer target such as xml-stylesheet is an ordinary instruction and may come later.
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l') {
    // The declaration stands first, after a byte order mark at most.
    const std::size_t at = std::size_t(from - begin);
    if (!(at == 0 || (at == 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0))) {
      pos = from;
      fail(int(XmlErrc::MisplacedDeclaration));
    }
  }
  if (!startsWith("?>") && !atSpace()) fail(int(XmlErrc::BadName));
  while (pos < end && !startsWith("?>")) ++pos;
  if (pos == end) fail(int(XmlErrc::Unterminated));
  pos += 2;
}

void XmlReader::skipComment() {
  pos += 4;  // "<!--"
  for (;;) {
    if (pos == end) fail(int(XmlErrc::Unterminated));
    // Two hyphens may stand only at the very end of a comment, so one closed with three hyphens
    // fails as well.
    if (startsWith("--")) {
      if (!startsWith("-->")) fail(int(XmlErrc::BadComment));
      pos += 3;
      return;
    }
    ++pos;
  }
}

void XmlReader::skipDoctype() {
  if (rootSeen || doctypeSeen) fail(int(XmlErrc::MisplacedDoctype));
  doctypeSeen = true;
  pos += 9;  // "<!DOCTYPE"
  // A flat scan: quoted literals and comments may hold any bracket, the internal subset may hold '>'.
  char quote  = 0;
  bool subset = false;
  for (;;) {
    if (pos == end) fail(int(XmlErrc::Unterminated));
    const char c = *pos;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (subset && startsWith("<!--")) {
      // The cursor already stands behind the comment, so the step at the end of the loop must not
      // run.
      skipComment();
      continue;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      ++pos;
      return;
    }
    ++pos;
  }
}

void XmlReader::readCdata() {
  if (open.empty()) fail(int(XmlErrc::TextOutsideRoot));
  pos += 9;  // "<![CDATA["
  const char* from = pos;
  while (pos < end && !startsWith("]]>")) ++pos;
  if (pos == end) fail(int(XmlErrc::Unterminated));
  // Copied as it stands: an ampersand in a CDATA section is plain text, not a reference.
  chars.assign(from, std::size_t(pos - from));
  pos += 3;
}

// Takes everything up to the next '<'. A comment inside an element therefore splits its text into
// two events, and each replaces the characters of the one before.
void XmlReader::readText() {
  chars.clear();
  while (pos < end && *pos != '<') {
    if (*pos == '&') {
      readReference(chars);
      continue;
    }
    if (startsWith("]]>") || isControl(*pos)) fail(int(XmlErrc::BadCharacter));
    chars += *pos++;
  }
}

void XmlReader::readAttributeValue(std::string& out) {
  if (pos == end) fail(int(XmlErrc::Unterminated));
  const char quote = *pos;
  if (quote != '"' && quote != '\'') fail(int(XmlErrc::BadAttribute));
  ++pos;
  for (;;) {
    if (pos == end) fail(int(XmlErrc::Unterminated));
    const char c = *pos;
    if (c == quote) break;
    if (c == '<' || isControl(c)) fail(int(XmlErrc::BadCharacter));
    if (c == '&') {
      readReference(out);
      continue;
    }
    // Only literal white space becomes a space; a line break written as a character reference came
    // through readReference and stays one.
    out += isSpace(c) ? ' ' : c;
    ++pos;
  }
  ++pos;
}

// Few attributes are compared one by one. Once 16 are stored the set is filled from them, and from
// then on each new name is added here, so this must run once for every attribute. The set's views
// point into the document, not into attrs, and stay valid while attrs grows.
bool XmlReader::repeats(std::string_view attrName) {
  static constexpr std::size_t fewAttributes = 16;
  if (attrs.size() < fewAttributes) return attribute(attrName) != nullptr;
  if (attrNames.empty())
    for (const Attribute& a : attrs) attrNames.insert(a.name);
  return !attrNames.insert(attrName).second;
}

void XmlReader::readStartTag() {
  if (rootSeen && open.empty()) fail(int(XmlErrc::SecondRootElement));
  if (open.size() >= maxDepth) fail(int(XmlErrc::TooDeep));
  ++pos;  // '<'
  elementName = readName();
  attrs.clear();
  attrNames.clear();
  for (;;) {
    // White space must part an attribute from whatever precedes it, but is optional before the end
    // of the tag.
    const bool spaced = atSpace();
    skipSpace();
    if (pos == end) fail(int(XmlErrc::Unterminated));
    if (*pos == '>') {
      ++pos;
      break;
    }
    if (*pos == '/') {
      ++pos;
      if (pos == end) fail(int(XmlErrc::Unterminated));
      if (*pos != '>') fail(int(XmlErrc::BadAttribute));
      ++pos;
      // An empty-element tag gives two events: this call returns the start, and the flag makes the
      // next call return the end without reading on.
      closePending = true;
      break;
    }
    if (!spaced) fail(int(XmlErrc::BadAttribute));
    const char* at           = pos;
    const std::string_view n = readName();
    skipSpace();
    if (pos == end) fail(int(XmlErrc::Unterminated));
    if (*pos != '=') fail(int(XmlErrc::BadAttribute));
    ++pos;
    skipSpace();
    std::string value;
    readAttributeValue(value);
    if (repeats(n)) {
      pos = at;
      fail(int(XmlErrc::DuplicateAttribute));
    }
    attrs.push_back(Attribute{n, std::move(value)});
  }
  rootSeen = true;
  open.push_back(elementName);
}

void XmlReader::readEndTag() {
  const char* from = pos;
  pos += 2;  // "</"
  const std::string_view n = readName();
  skipSpace();
  if (pos == end) fail(int(XmlErrc::Unterminated));
  if (*pos != '>') fail(int(XmlErrc::BadName));
  ++pos;
  // A closing tag must name the innermost open element; a mismatch is reported at the tag's start,
  // not behind it.
  if (open.empty() || open.back() != n) {
    pos = from;
    fail(int(XmlErrc::MismatchedTag));
  }
  elementName = n;
  open.pop_back();
}

XmlReader::Event XmlReader::next() {
  // elementName still holds the empty element's name, as nothing was read since its start event;
  // the depth falls only now.
  if (closePending) {
    closePending = false;
    open.pop_back();
    return Event::EndElement;
  }
  for (;;) {
    if (pos == end) {
      if (!open.empty()) fail(int(XmlErrc::UnclosedElement));
      if (!rootSeen) fail(int(XmlErrc::NoRootElement));
      return Event::End;
    }
    const char c = *pos;
    if (c != '<') {
      if (!open.empty()) {
        // Inside an element even white space alone is an event; outside the root it is dropped.
        readText();
        return Event::Text;
      }
      if (isControl(c)) fail(int(XmlErrc::BadCharacter));
      if (!isSpace(c)) fail(int(XmlErrc::TextOutsideRoot));
      ++pos;
      continue;
    }
    if (startsWith("<?")) {
      skipInstruction();
    } else if (startsWith("<!--")) {
      skipComment();
    } else if (startsWith("<![CDATA[")) {
      readCdata();
      return Event::Text;
    } else if (startsWith("<!DOCTYPE")) {
      skipDoctype();
    } else if (startsWith("<!")) {
      fail(int(XmlErrc::BadName));
    } else if (startsWith("</")) {
      readEndTag();
      return Event::EndElement;
    } else {
      readStartTag();
      return Event::StartElement;
    }
  }
}

}  // namespace Vantor::Detail
