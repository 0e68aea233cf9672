// Seed corpus: the fixture game saved fresh, with its variables set and its instance variables
// bound, and with a quest besides; each also with the count of
// an older save (no perception data).
#include "../script_state_shell.h"
#include "seedfolder.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

void put(const std::filesystem::path& dir, const std::string& name, const game_kit::ScriptStateEntries& e) {
  const std::vector<uint8_t> bytes = ScriptStateFuzz::join(e);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  ScriptStateFuzz::Shell shell;
  for (int stage = 0; stage < 3; ++stage) {
    ScriptStateFuzz::Game g;
    if (stage >= 1) game_kit::fillScriptState(*g.script, g.level);
    if (stage >= 2) {
      g.script->questLog().add("TOPIC", QuestLog::Section::Note).entry.push_back("an entry");
      g.script->questLog().setStatus("TOPIC", QuestLog::Status::Success);
    }
    game_kit::ScriptStateEntries e = game_kit::saveScriptState(*g.script);
    put(*dir, "state" + std::to_string(stage), e);
    e.perc = {0, 0, 0, 0};
    put(*dir, "state" + std::to_string(stage) + "_noperc", e);
  }
  return 0;
}
