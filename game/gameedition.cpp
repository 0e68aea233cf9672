/*
 * Picks the edition's rules from the game object's version number.
 */
#include "gameedition.h"

#include "morrak.h"

bool secondEdition() {
  const Morrak* m = Morrak::inst();
  return m == nullptr || m->version().game == 2;
}
