// Descriptions in the tests: written and compared as text whose lines end
// in line feeds (an open last line without one).
#pragma once

#include <string>
#include <string_view>

#include "files/listing.h"

namespace zeb::test {

inline description_text lines(std::string_view text) { return description_text::from_lines(text); }
inline std::string text_of(const description_text& d) { return d.joined("\n"); }

}  // namespace zeb::test
