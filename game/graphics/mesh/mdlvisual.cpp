#include "mdlvisual.h"

void MdlVisual::save(Serialize&, const Npc&) const {}

void MdlVisual::load(Serialize&, Npc&) {}
