#include "fightalgo.h"

#include "game/serialize.h"

void FightAlgo::save(Serialize& fout) const {
  fout.write(queueId);
  for (Action a : tr) fout.write(uint8_t(a));
  fout.write(hitFlg);
}

void FightAlgo::load(Serialize& fin) {
  fin.read(queueId);
  for (Action& a : tr) {
    uint8_t v = 0;
    fin.read(v);
    // A step the planner does not know would be carried out as nonsense: end the queue there.
    a = v <= MV_STRAFE_E ? Action(v) : MV_NULL;
  }
  fin.read(hitFlg);
}
