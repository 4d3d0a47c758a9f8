// Generated header lines at the top of a listing (the HEADERS option) and
// the @-macros of the texts that show an area: header templates, the
// headers and footers of the Allfiles/Newfiles lists, archive comments.
//
// The template is "%sZEB%d.HDR" in system_path (the area number) when it
// exists, else "%sZEB.HDR"; each of its lines (198 characters at most, a
// longer one in pieces) becomes a line without a name that begins with two
// blanks and a backspace, the mark by which the listing readers know a
// generated line when it is read again. Each run takes the old block away
// and puts a freshly expanded one in front of the first entry.
//
// The macros of an area's texts, in the order in which a word is tested:
// a word is the first of these whose name it holds (TOTALBYTESK before
// TOTALBYTES, TOPDLS before DLS).
//   SYSOP ALIAS BBSNAME              the configuration's names
//   AREANAME AREANUM                 the area
//   PRODUCT_ID                       "ZEB 3.01"
//   TOTALFILES TOTALBYTESK TOTALBYTES TOTALDLS
//                                    the Allfiles/Newfiles list worked on last
//   TOPFILE TOPDLS TOPSIZEK TOPSIZE  the area's most downloaded file
//   FILES BYTESK BYTES DLS           the area's totals
//   DATE TIME DAYNUM DAYNAME MONTHNUM MONTHNAME YEAR   now
// Numbers other than DAYNUM, MONTHNUM and YEAR have thousands separators;
// the K macros divide by 1024.
#pragma once

#include <string>
#include <string_view>

#include "files/listing.h"

namespace zeb {

// The line with the area's macros expanded, at most 200 characters; in
// header mode it begins with the two blanks and the backspace.
std::string expand_macros(file_area& area, std::string_view line, bool header_mode);

// Lines of the older header marking, which ended in a 0xFF byte, made
// header lines of today's: cut at that byte, the first character a
// backspace. Only lines without a name: a file whose description happens
// to hold the byte stays a file.
void convert_old_headers(file_area& area);

// The HEADERS option: the generated lines without a name are marked
// removed and the template's lines put in front. When the template does not
// open the old lines stay: "! [HEADERS] Unable to open '%s' - (%s)". True
// when the template was applied.
bool add_headers(file_area& area);

}  // namespace zeb
