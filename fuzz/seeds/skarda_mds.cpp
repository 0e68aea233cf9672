// Writes the first corpus of fuzz_skarda_mds: kit-made model scripts in text and binary form,
// whole and cut short, and small texts that reach the tokenizer's warnings and the parser's quirks.
#include "seedfolder.h"

#include <skarda_kit/byte_writer.h>
#include <skarda_kit/mds_sample.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/msb_writer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Binary mode keeps the bytes as they are; in text mode some platforms would turn each line feed
// into a pair and spoil both the binary scripts and the chosen line ends.
void save(const std::filesystem::path& dir, const std::string& name, const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  // One sample feeds both writers, so the text and the binary seed describe the same script.
  const auto sample = skarda_kit::sample_model_script(3);
  const auto text   = skarda_kit::to_bytes(skarda_kit::mds_script(sample));
  const auto binary = skarda_kit::msb_script(sample);
  save(dir, "text", text);
  save(dir, "binary", binary);
  // The cut falls at half the size, rounded down, wherever that lands, so it may split a word, a
  // string or a chunk.
  save(dir, "text_cut", std::vector<std::byte>(text.begin(), text.begin() + text.size() / 2));
  save(dir, "binary_cut", std::vector<std::byte>(binary.begin(), binary.begin() + binary.size() / 2));

  // Each text strays in its own way. The first has no parentheses around the name, the fourth
  // mixes in number-like words such as 1.2.3 and 12abc, and the last opens a quote before HEAD
  // that is not closed on its line.
  const char* const texts[] = {
      "Model \"N\" {}",
      "Model (\"m\") {\n  aniEnum {\n    ani (\"A\" 1 \"\" 0 0 M \"a\" F 0 1)\n  }\n  registerMesh "
      "(\"x\")\n}\n",
      "Model (\"m\") { aniEnum { ani (\"A\" 1 \"\" 0 0 M \"a\" F 0 1 CVS:2 FPS:1) { *eventSFX (1 \"s\" R:5 "
      "EMTPY_SLOT) foo (1)\n*eventPFX (2 \"p\" \"n\" \"x\") } aniBlend (\"B\" \"N\") aniAlias (\"C\" 1 \"\" "
      "0 0 M "
      "\"A\") aniComb (\"D\" 1 \"\" 0 0 M \"A\" 1 { *eventTag (0 \"DEF_WINDOW\" \"1 2 \") } } }",
      "Model (\"m\") { aniEnum { bogus /\nskipped\n\"open\n# - 1.2.3 -.5 12abc .5 a*b } }",
      "Model (\"m\") { aniEnum { modelTag (\"DEF_HIT_LIMB\" \"HEAD)\r\n aniDisable (\"X\") } }",
  };
  int n = 0;
  // The names follow the array, quirk0 to quirk4, so a text put in the middle renames those behind
  // it.
  for (const char* t : texts) save(dir, "quirk" + std::to_string(n++), skarda_kit::to_bytes(t));

  using Chunk = skarda::ModelScriptBinaryChunkType;
  skarda::MdsAnimation ani;
  ani.name = "A";
  // The order matters here: a sound event comes before any animation, an animation chunk with no
  // payload comes before the one that has a name, and a further chunk of four payload bytes stands
  // behind the end chunk.
  save(dir, "binary_quirks",
       skarda_kit::MsbWriter()
           .event_sfx({})
           .register_mesh("M")
           .raw(Chunk::ANIMATION, {})
           .animation(ani)
           .event_tag(1, "DEF_NOTHING", {"x"})
           .event_tag(2, "DEF_OPT_FRAME", {"5 10 "})
           .model_tag("B", "OTHER")
           .end()
           .raw(Chunk::UNKNOWN, skarda_kit::ByteWriter().u32(1).take())
           .data());
  return 0;
}
