// Seed corpus: effect parameter sets of every kind (good, bad and missing parameters), console
// lines of every acting command against the fuzz target's kit script, and camera records (a
// whole one as Camera::save writes it, a short one, and one of a save too old to hold it).
#include <camera.h>
#include <game/savelayout.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <Vantor/io/memreader.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put(const std::string& dir, const std::string& name, uint8_t part, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(part));
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string effectLine(uint8_t len, const std::string& body) {
  return std::string(1, char(len)) + body + "\n";
}

// The "game/camera" entry that a default camera saves.
std::string cameraRecord() {
  const auto zip = SavesKit::writeArchive([](Serialize& s) { Camera().save(s); });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  std::string out;
  if (!fin.setEntry(SaveLayout::camera)) return out;
  for (;;) {
    uint8_t c = 0;
    try {
      fin.readBytes(&c, 1);
    } catch (const std::exception&) {
      return out;
    }
    out.push_back(char(c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];

  put(dir, "effects_all_kinds", 0,
      effectLine(4, "time.slw|0.5|x") + effectLine(0, "screenblend.scx|2|255 0 0 128|0.5||10") +
          effectLine(8, "morph.fov|1.5|2|0.1|0.2") + effectLine(2, "earthquake.eqk|100|2|10 20 30") +
          effectLine(1, "unknown.fx|1"));
  put(dir, "effects_bad_parameters", 0,
      effectLine(4, "time.slw|nan") + effectLine(4, "time.slw|0.0001") + effectLine(4, "time.slw|-2") +
          effectLine(4, "screenblend.scx|x|||y|z") + effectLine(4, "morph.fov|a|b") +
          effectLine(4, "earthquake.eqk|1|2") +
          effectLine(0, "screenblend.scx|1e40|1 1 1 1|0|frame_a0.tga|0"));
  put(dir, "console_lines", 1,
      "p counter\nset var counter 42\nset var speed 2.5\nset var greeting %s%n\nset var self x\n"
      "set time 9\nset time 24 0\nztimer multiplyer 2.5\nztimer multiplyer nan\nztimer realtime\n"
      "goto pos 100.7 0 -50\ngoto vob wolf 1\ngoto vob itfo_apple\ngoto waypoint FP_CAMPFIRE\n"
      "aigoto FP_CAMPFIRE\ngoto camera\ncheat god\ncheat full\nkill\ninsert wolf\ninsert main_func\n"
      "ztrigger GATE\nzuntrigger GATE\nztoggle timedemo\ntoggle frame\ntoggle camera\n"
      "toggle inertiatarget\ntoggle camdebug\nplay ani S_RUN\ntog\ntoggle f\np her\nversion\nkill now");
  const std::string rec = cameraRecord();
  put(dir, "camera_record", 2, std::string(1, '\0') + rec);
  put(dir, "camera_short", 2, std::string(1, '\0') + rec.substr(0, rec.size() / 2));
  put(dir, "camera_old_save", 2, std::string(1, '\1') + rec);
  return 0;
}
