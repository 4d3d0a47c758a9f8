// Scratch directories that hold what an external program unpacked: emptying
// one without ever following a link out of it, and finding links that point
// out of it. An archive can carry symbolic links; an unpacker that restores
// them must not make the clean-up delete files elsewhere, nor make a later
// step read or write through them.
#pragma once

#include <string>

#include "platform/host.h"

namespace zeb::host {

// Removes everything inside the host directory (the directory itself
// stays). A symbolic link is removed as a link, whatever it points at; a
// read-only file is made writable first. False when anything could not be
// removed, with the first reason in `error`.
bool empty_tree(system& sys, const std::string& host_dir, std::string* error = nullptr);

// True when the tree under the host directory holds a symbolic link whose
// target lies outside it, or anything that is neither a file, a directory
// nor a link (a device, a pipe); `which` names the first one found.
bool tree_has_escaping_link(system& sys, const std::string& host_dir, std::string* which = nullptr);

}  // namespace zeb::host
