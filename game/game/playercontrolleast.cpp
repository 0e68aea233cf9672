// The dialogue member the player control calls, in its least form until the perception code owns
// it: nobody is talked to.
#include "world/objects/npc.h"

void Npc::startDialog(Npc&) {}
