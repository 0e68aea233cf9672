/*
 * Fills a Reference from its list's child chunks; an absent chunk leaves its field at the default,
 * and chunks with other ids are ignored.
 */
#include "musicplayer/reference.h"

#include "musicplayer/riff.h"

namespace Dx8 {

Reference::Reference(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("refh"))
      c.read(&header, sizeof(header));
    else if (c.is("guid"))
      c.read(&guid, sizeof(guid));
    else if (c.is("name"))
      c.read(name);
    else if (c.is("file"))
      c.read(file);
    else if (c.is("catg"))
      c.read(category);
    else if (c.is("vers"))
      c.read(&version, sizeof(version));
  });
}

}  // namespace Dx8
