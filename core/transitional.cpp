// Transitional: the date routines of files/ without a host object, until it
// is converted; they read the clock of platform's transitional host object.
#define ZEB_TRANSITIONAL_HOST 1

#include "core/dates.h"
#include "platform/host.h"

namespace zeb {

date_state make_date_state() { return make_date_state(host::transitional_system()); }
uint16_t today_dos_date() { return today_dos_date(host::transitional_system()); }

}  // namespace zeb
