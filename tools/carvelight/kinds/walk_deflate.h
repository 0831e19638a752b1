#pragma once
// Follows a raw deflate stream without keeping its output: where it ends,
// and how many bytes it would produce.

#include <cstdint>

#include "carvelight/kinds/walk_view.h"

namespace carve::walk {

// The offset just past the stream's final block (byte-aligned), or npos when
// the data is no valid deflate stream or ends early (*cut is then set).
std::uint64_t SkipDeflate(View& v, std::uint64_t off, std::uint64_t* produced, bool* cut);

}  // namespace carve::walk
