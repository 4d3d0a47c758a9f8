// The user index as the bulletins hold it: TMPUSERS.ZEB (its layout and
// handles are the user files', users/user_file.h) read whole into memory.
#pragma once

#include <cstdint>
#include <string>

#include "users/user_file.h"

namespace zeb {

// One user of the index.
struct user_index_entry {
    std::string name;
    std::string alias;
    int32_t calls = 0, posts = 0, uploads = 0, downloads = 0, upload_kb = 0, download_kb = 0;
};

}  // namespace zeb
