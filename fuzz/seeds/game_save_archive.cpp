// Seed corpus: archives from the save writer (header, session values, quests, a stored world,
// a character record) and from the kit's ZIP builder (deflated, stored, equal-but-for-case names).
#include <fstream>
#include <string>

#include <game/questlog.h>
#include <game/savegameheader.h>
#include <game/serialize.h>
#include <game/worldstatestorage.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/npcscript.h>
#include <game_kit/saves/zipbuilder.h>
#include <skarda/addon/npc.h>
#include <world/objects/npc.h>
#include <world/world.h>

namespace {
// The folder has to exist already, since opening a stream creates the file but no folders.
void put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const SavesKit::NpcScript script;

  World w("W");
  w.addFreePoint({1, 2, 3}, {0, 0, 1}, "FP_A");
  Npc* a = w.addNpc(1, {});
  Npc* b = w.addNpc(2, {});
  // The second character refers to the first and to the free point, which had to be added before
  // findPoint could look it up. These links are made before the world is stored below.
  b->setTarget(a);
  b->attachToPoint(w.findPoint("FP_A", false));
  const WorldStateStorage stored(w);

  // The callback fills the archive: setEntry names the entry, and the writes after it supply its
  // content.
  put(dir, "save.sav", SavesKit::writeArchive([&](Serialize& s) {
        SaveGameHeader h;
        h.version = Serialize::Version::Current;
        h.name    = "seed";
        h.world   = "W";
        s.setEntry("header");
        s.write(h, uint16_t(1), std::string("w"));
        s.setEntry("game/session");
        s.write(true, 'c', uint8_t(1), uint16_t(2), int32_t(3), uint32_t(4), uint64_t(5), gtime(6), 7.0f);
        s.write(uint32_t(2), WM_Walk, BS_SIT, ATT_ANGRY, WeaponState::Bow, Serialize::Version::Current);
        s.write(Vantor::Vec3{1, 2, 3}, Vantor::Matrix4x4::mkIdentity());
        s.write(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, std::string("text"), std::vector<bool>{true});
        s.write(std::vector<int32_t>{1, 2}, std::vector<uint8_t>{3}, std::vector<std::string>{"a"});
        const int32_t ai[5]     = {1, 2, 3, 4, 5};
        const std::string as[3] = {"x", "y", "z"};
        // The arrays have fixed lengths of 5 and 3, and uint32_t(-1) wraps to 4294967295, the
        // largest 32-bit value.
        s.write(ai, as, ScriptFn(3), uint32_t(0), uint32_t(0), uint32_t(-1), std::string("FP_A"),
                std::string("FP_A"));
        QuestLog log;
        log.add("Q", QuestLog::Section::Note);
        log.addEntry("Q", "entry");
        s.setEntry("game/quests");
        log.save(s);
        stored.save(s);
        skarda::INpc npc;
        npc.name[0] = "hero";
        s.setEntry("npc");
        s.write(npc);
      }));
  // Holds a single entry with a record whose fields are left as constructed, unlike the named one
  // above.
  put(dir, "hero_record.sav", SavesKit::writeArchive([&](Serialize& s) {
        s.setEntry("npc");
        skarda::INpc npc;
        s.write(npc);
      }));
  // The stored world's own bytes are written directly, without another archive around them.
  put(dir, "world.zip", stored.storage);

  SavesKit::ZipBuilder z;
  // The explicit length of 18 keeps the zero bytes: 15 characters of text, then 0, 0x37 and 0.
  // Without it the string would stop at the first zero.
  z.add("header", std::string("Brisveldan/Save\0\x37\0", 18));
  z.add("game/quests", std::string(300, '\0'), true);
  // This entry and the next differ in content as well as in case, two bytes against one, so it
  // shows which of them a lookup returned.
  z.add("Game/Session", std::string("\x01\x02"));
  z.add("GAME/SESSION", std::string("\x03"));
  put(dir, "built.sav", z.build());
  // The callback writes nothing, which gives an archive without any entry of its own.
  put(dir, "empty.sav", SavesKit::writeArchive([](Serialize&) {}));
  return 0;
}
