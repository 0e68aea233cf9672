#include "textureatlas.h"

namespace Vantor {

TextureAtlas::TextureAtlas() = default;

TextureAtlas::~TextureAtlas() = default;

}  // namespace Vantor
