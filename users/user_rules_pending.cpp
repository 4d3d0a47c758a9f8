// Stand-ins for the user messages and enforcement until their own units are
// part of the program: they leave the user list as it is. Weak, so that the
// real ones take their place once linked.
#include "users/user_entry.h"

namespace zeb {

__attribute__((weak)) void user_msgs(run_services&, user_list&) {}
__attribute__((weak)) void enforce(run_services&, user_list&) {}

}  // namespace zeb
