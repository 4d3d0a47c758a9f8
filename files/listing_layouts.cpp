// The record layouts of the listings, for the code that takes a layout as a
// whole (the test fixtures, dumps).
#include "files/listing_layouts.h"

namespace zeb {

const record_schema& fdb_header_schema() { return listing_layout::fdb_header_layout; }
const record_schema& fdb_index_schema() { return listing_layout::fdb_index_layout; }
const record_schema& concord_record_schema() { return listing_layout::concord_layout; }

}  // namespace zeb
