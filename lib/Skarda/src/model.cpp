/*
 * Loads a model from one stream, where the mesh starts right after the hierarchy's END.
 */
#include <skarda/model.h>

namespace skarda {
void Model::load(Read* r) {
  hierarchy.load(r);
  mesh.load(r);
}
}  // namespace skarda
