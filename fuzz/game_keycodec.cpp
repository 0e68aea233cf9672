// Reads the input as key-binding setting values: every line is parsed, its digit ranges fetched and
// its display text built, and the first line names a binding to read. No text may crash, and the
// codes must be the digits the text holds.
#include "utils/keycodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Without a game object every binding reads as unbound.
  const std::string first(text.substr(0, std::min<size_t>(text.find('\n'), 64)));
  const KeyCodec::KeyPair named = KeyCodec::setup(first.c_str());
  if (named.k[0] != 0 || named.k[1] != 0) std::abort();

  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);

    const KeyCodec::KeyPair p = KeyCodec::parse(line);
    if (line.size() < 4 && (p.k[0] != 0 || p.k[1] != 0)) std::abort();
    if (p.k[0] != KeyCodec::fetch(line, 0, 4) && line.size() >= 4) std::abort();
    if (p.k[0] < 0 || p.k[0] > 0xFFFF || p.k[1] < 0 || p.k[1] > 0xFFFF) std::abort();
    if (p.k[1] != 0 && line.size() < 8) std::abort();
    // A code written back reads as itself.
    if (KeyCodec::fetch(KeyCodec::toCode(p.k[0]), 0, 4) != p.k[0]) std::abort();

    for (size_t b = 0; b < 12; ++b) (void)KeyCodec::fetch(line, b, b + (line.size() % 11));

    const string_frm<64> shown = KeyCodec::keysStr(line);
    // Two names and the separator: no key name is long.
    if (shown.size() > 2 * 16 + 2) std::abort();
    if (shown.view().find('\0') != std::string_view::npos) std::abort();

    at = end + 1;
  }
  return 0;
}
