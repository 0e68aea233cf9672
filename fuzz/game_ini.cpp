// Parses the input as an ini file, looks up names taken from it, sets values and renders the text a
// flush would write.
#include "utils/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::fromText(text);

  // Names from the input: its first two lines' first words.
  const size_t split       = text.find('\n');
  const std::string_view a = text.substr(0, std::min<size_t>(split, 32));
  const std::string_view b =
      split == std::string_view::npos ? std::string_view() : text.substr(split + 1, 32);
  (void)ini.has(a);
  (void)ini.has(a, b);
  (void)ini.getI(a, b, 7);
  (void)ini.getF(a, b, 1.5f);
  const std::string_view before = ini.getS(a, b);
  if (before.size() > size) std::abort();

  ini.set(a, b, 42);
  if (!a.empty() && !b.empty() && ini.getI(a, b, 0) != 42) std::abort();
  ini.set(b, a, -0.25f);
  ini.set(a, "key", b);
  const std::string rendered = ini.render();
  // Every stored byte came from the input or the three values, with a few bytes of layout each.
  if (rendered.size() > 8 * (size + 64)) std::abort();
  return 0;
}
