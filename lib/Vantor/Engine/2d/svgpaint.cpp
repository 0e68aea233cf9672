/*
 * Turns the text of paints and colours into values. SvgPaint::parse deals with the keywords and
 * url references and hands the rest to parseColor, which tries hex digits, the rgb functions,
 * transparent and then the table of names. Text that fits none of these gives an empty optional
 * rather than an exception. A gradient is only a name at this stage: its id goes out through ref,
 * and its index stays -1 until the document builder resolves it.
 */
#include "svgpaint.h"

#include "svgscanner.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vantor::Detail {

namespace {

struct NamedColor {
  std::string_view name;
  // Packed as 0xRRGGBB with red in the highest byte; there is no alpha, and parseColor fills in
  // 255.
  std::uint32_t rgb;
};

// The CSS colour keywords, sorted by name for the binary search.
constexpr NamedColor namedColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// The comparison is strict, so a name entered twice fails the check just like one out of order.
// Being constexpr, it runs at compile time.
constexpr bool sortedByName() {
  for (std::size_t i = 1; i < std::size(namedColors); ++i)
    if (!(namedColors[i - 1].name < namedColors[i].name)) return false;
  return true;
}
static_assert(sortedByName(), "the colour names must stay sorted for the binary search");

// Returns a view into the same characters, which must outlive it.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 sequences, pass
// through as they are.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes the digits after the '#'. Three or six give an opaque colour, four or eight carry alpha in
// the last place.
std::optional<SvgRgba> parseHex(std::string_view h) {
  int d[8] = {};
  if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return std::nullopt;
  for (std::size_t i = 0; i < h.size(); ++i)
    if ((d[i] = hexDigit(h[i])) < 0) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    // A single digit stands for itself twice, which is a factor of 17: "8" gives 136, or 0x88, and
    // "f" gives 255. In the long form "80" is 8 * 16 + 0 = 128.
    return h.size() <= 4 ? std::uint8_t(d[i] * 17) : std::uint8_t(d[2 * i] * 16 + d[2 * i + 1]);
  };
  SvgRgba c{byte(0), byte(1), byte(2), 255};
  if (h.size() == 4 || h.size() == 8) c.a = byte(3);
  return c;
}

std::uint8_t clampByte(float v) {
  // Clamped before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and -5
  // becomes 0.
  return std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// rgb(…) and rgba(…): three channels, numbers 0..255 or percentages, and an optional alpha,
// 0..1 or a percentage; commas or spaces between them.
std::optional<SvgRgba> parseFunction(std::string_view args) {
  SvgScanner in(args);
  float v[4] = {0, 0, 0, 1};
  int n      = 0;
  in.skipSpace();
  while (!in.atEnd()) {
    // A fifth value is refused before it could be written past the end of v.
    if (n == 4) return std::nullopt;
    if (n > 0) {
      in.skipSeparator();
      // Allows the slash before alpha, as in "255 0 0 / 50%".
      if (n == 3 && in.consume('/')) in.skipSpace();
    }
    if (!in.number(v[n])) return std::nullopt;
    const bool percent = in.consume('%');
    // Channels and alpha all end up on the 0..255 scale, so clampByte serves both. A channel of
    // 50% and an alpha of 0.5 each give 127.5, which rounds to 128.
    if (n < 3)
      v[n] = percent ? v[n] * 255.0f / 100.0f : v[n];
    else
      v[n] = (percent ? v[n] / 100.0f : v[n]) * 255.0f;
    ++n;
    in.skipSpace();
  }
  if (n != 3 && n != 4) return std::nullopt;
  return SvgRgba{clampByte(v[0]), clampByte(v[1]), clampByte(v[2]),
                 n == 4 ? clampByte(v[3]) : std::uint8_t(255)};
}

}  // namespace

std::optional<SvgRgba> SvgPaint::parseColor(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  if (t[0] == '#') return parseHex(t.substr(1));
  // Each prefix includes its parenthesis, so "rgb(" cannot match the start of "rgba(". Both take
  // the same arguments, with or without alpha.
  for (std::string_view fn : {"rgba(", "rgb("}) {
    // Something must follow the prefix, or the length computed for the arguments would wrap below
    // zero. "rgb()" leaves an empty list, which parseFunction turns down.
    if (t.size() > fn.size() && equalsIgnoringCase(t.substr(0, fn.size()), fn) && t.back() == ')')
      return parseFunction(t.substr(fn.size(), t.size() - fn.size() - 1));
  }
  // Handled apart from the table, whose entries are all opaque.
  if (equalsIgnoringCase(t, "transparent")) return SvgRgba{0, 0, 0, 0};
  // The longest name in the table, lightgoldenrodyellow, has 20 letters, so longer text cannot
  // match. The limit also keeps the lowercase copy within the array.
  if (t.size() > 20) return std::nullopt;
  char name[21];
  for (std::size_t i = 0; i < t.size(); ++i) name[i] = lower(t[i]);
  // The array has no terminating zero, so the length is passed along.
  const std::string_view key(name, t.size());
  const auto it = std::lower_bound(std::begin(namedColors), std::end(namedColors), key,
                                   [](const NamedColor& c, std::string_view k) { return c.name < k; });
  // lower_bound finds the first name not below the key, which need not be the key: "blu" lands on
  // "blue". The equality test settles it.
  if (it == std::end(namedColors) || it->name != key) return std::nullopt;
  // The casts keep the low eight bits: for coral, 0xFF7F50, the shifts give 0xFF, then 0xFF7F cut
  // to 0x7F, then 0x50.
  return SvgRgba{std::uint8_t(it->rgb >> 16), std::uint8_t(it->rgb >> 8), std::uint8_t(it->rgb), 255};
}

// ref is written only for a url value, and before the fallback colour is checked, so it counts
// only when a Gradient paint comes back. It points into text and is valid no longer than that.
std::optional<SvgPaint> SvgPaint::parse(std::string_view text, std::string_view* ref) {
  const std::string_view t = trim(text);
  if (t == "none") return none();
  if (equalsIgnoringCase(t, "currentColor")) return SvgPaint{Kind::CurrentColor, false, {}, -1};
  if (t.substr(0, 4) == "url(") {
    const std::size_t close = t.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    // In url("#a") red, the part between the parentheses loses its quotes and becomes #a, ref
    // receives a, and red is left as the fallback.
    std::string_view target = trim(t.substr(4, close - 4));
    if (target.size() >= 2 && (target.front() == '"' || target.front() == '\'') &&
        target.back() == target.front())
      target = target.substr(1, target.size() - 2);
    // Only references within the document are taken, and a '#' alone names nothing.
    if (target.size() < 2 || target[0] != '#') return std::nullopt;
    SvgPaint p{Kind::Gradient, false, {}, -1};
    if (ref != nullptr) *ref = target.substr(1);
    const std::string_view fallback = trim(t.substr(close + 1));
    // A missing gradient without a fallback colour paints nothing, as "none" after it says.
    if (fallback.empty() || fallback == "none") return p;
    const auto c = parseColor(fallback);
    // An unreadable fallback voids the whole value, reference included.
    if (!c) return std::nullopt;
    p.hasFallback = true;
    p.color       = *c;
    return p;
  }
  const auto c = parseColor(t);
  if (!c) return std::nullopt;
  return solid(*c);
}

}  // namespace Vantor::Detail
