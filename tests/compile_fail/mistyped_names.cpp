// Built by the test command, not linked into anything: each of the
// variants below must stop the compiler, with the reason in its message,
// and the plain one must compile. A handle or enumerator whose name the
// layout's table does not have can then never reach a program.
#include "core/record_schemas.h"

namespace zeb {

#if defined(MISTYPED_FIELD)
inline constexpr text_field area_name = text_handle(layouts::filearea_fields, "area_nmae");
#elif defined(MISTYPED_VALUE)
enum class storage : uint16_t { files_bbs = value_named(layouts::storage_type_names, "FILES_BBS") };
#elif defined(WRONG_KIND)
inline constexpr text_field storage = text_handle(layouts::filearea_fields, "storage_type");
#else
inline constexpr text_field area_name = text_handle(layouts::filearea_fields, "area_name");
enum class storage : uint16_t { files_bbs = value_named(layouts::storage_type_names, "FILESBBS") };
#endif

}  // namespace zeb
