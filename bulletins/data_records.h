// The records of the bulletins' data files, read from and written to their
// bytes through their layouts (bulletins/bulletins.h): bytes after the last
// whole record are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/schema.h"

namespace zeb {

template <class T, class Read>
std::vector<T> records_from_bytes(std::string_view bytes, const record_schema& layout, Read read) {
    std::vector<T> out;
    const size_t size = layout.size;
    out.reserve(bytes.size() / size);
    std::string rec;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        rec.assign(bytes.substr(at, size));
        out.push_back(read(record_ref(layout, reinterpret_cast<uint8_t*>(rec.data()), size)));
    }
    return out;
}

template <class T, class Write>
std::string records_to_bytes(const std::vector<T>& items, const record_schema& layout, Write write) {
    const size_t size = layout.size;
    std::string out(items.size() * size, '\0');
    for (size_t i = 0; i < items.size(); ++i)
        write(record_ref(layout, reinterpret_cast<uint8_t*>(out.data()) + i * size, size), items[i]);
    return out;
}

}  // namespace zeb
