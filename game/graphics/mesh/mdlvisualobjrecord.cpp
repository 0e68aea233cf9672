/*
 * Stores a usable object's model state; loading reads the solver first, since the pose's load
 * takes it.
 */
#include "mdlvisual.h"

#include "graphics/mesh/skeleton.h"

void MdlVisual::save(Serialize& fout, const Interactive& /*owner*/) const {
  solver.save(fout);
  skInst->save(fout);
}

void MdlVisual::load(Serialize& fin, Interactive& /*owner*/) {
  solver.load(fin);
  skInst->load(fin, solver);
  if (skeleton != nullptr) rebindAttaches(*skeleton);
}
