/*
 * Stores one message as a flat run of fields; type comes before the move fields because it decides
 * whether they are present.
 */
#include "triggerevent.h"

#include "game/serialize.h"

void TriggerEvent::save(Serialize& fout) const {
  fout.write(target, emitter, uint8_t(type), timeBarrier);
  if (type == T_Move) fout.write(uint8_t(move.msg), move.key);
}

void TriggerEvent::load(Serialize& fin) {
  uint8_t t = 0;
  fin.read(target, emitter, t, timeBarrier);
  type = Type(t);
  if (type == T_Move) {
    uint8_t msg = 0;
    fin.read(msg, move.key);
    move.msg = msg;
  }
}
