// Archiver and scanner tables with working commands of a Debian machine:
// Info-ZIP zip/unzip, arj, jlha and lhasa, arc, unrar-free (extract only)
// and ClamAV's clamscan. `zebconf init --linux` writes these into a new
// configuration in place of the DOS programs.
//
// unzip gets -C so that member names asked for by extract_files match in
// any case, and -j (as arj's e and PKUNZIP did) so that every member lands
// in the work directory itself. zip reads list files on standard input
// (-@ in its add switches), since it has no @list argument.
#pragma once

#include "core/schema.h"

namespace zeb {

// Fills set 1 of every archiver entry and scanner 0 of the CONFIG.ZEB body
// in `config` (the view of the whole file). The types Debian has no packer
// for keep an empty packer (the archive pass then never re-archives into
// them); scanners 1 to 4 are emptied.
void put_linux_tables(record_ref config);

}  // namespace zeb
