#include "worldstatestorage.h"

#include "game/serialize.h"
#include "world/world.h"

#include <Vantor/io/memwriter.h>

#include <cctype>

WorldStateStorage::WorldStateStorage(World& w) : name(w.name()) {
  Vantor::MemWriter out(storage);
  // Kept in memory until the save writes it whole as one entry, which deflates it there.
  Serialize fout(out, Serialize::Entries::stored);
  w.save(fout);
  fout.finish();
}

void WorldStateStorage::save(Serialize& fout) const {
  fout.setEntry("worlds/", name, ".zip");
  // The count and the bytes are exactly the encoding of a byte vector.
  fout.write(storage);
}

void WorldStateStorage::load(Serialize& fin) {
  fin.setEntry("worlds/", name, ".zip");
  // The count is checked against the entry's bytes before the storage is sized.
  fin.read(storage);
}

bool WorldStateStorage::compareName(std::string_view n) const {
  if (n.size() != name.size()) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}
