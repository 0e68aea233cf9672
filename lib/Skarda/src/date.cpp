/*
 * Reads and writes a timestamp as seven consecutive integers; the last is padding, which load
 * drops and save writes as 0, so both must keep the same field order.
 */
#include <skarda/date.h>
#include <skarda/stream.h>

namespace skarda {
void Date::load(Read* r) {
  year   = r->read_uint();
  month  = r->read_ushort();
  day    = r->read_ushort();
  hour   = r->read_ushort();
  minute = r->read_ushort();
  second = r->read_ushort();
  (void)r->read_ushort();
}

void Date::save(Write* w) const {
  w->write_uint(year);
  w->write_ushort(month);
  w->write_ushort(day);
  w->write_ushort(hour);
  w->write_ushort(minute);
  w->write_ushort(second);
  w->write_ushort(0);
}
}  // namespace skarda
