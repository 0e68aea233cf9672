#include "resources.h"

#include <skarda/vfs.h>

const skarda::Vfs& Resources::vdfsIndex() {
  static const skarda::Vfs empty;
  return empty;
}
