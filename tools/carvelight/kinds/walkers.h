#pragma once
// The built-in walkers (see walker_registry.cpp for their names).

#include "carvelight/kinds/kind.h"

namespace carve::walk {

#define CARVE_WALKER(fn) Found fn(Reader& src, std::uint64_t pos, const Kind& kind)

// Pictures
CARVE_WALKER(WalkJpeg);
CARVE_WALKER(WalkPng);

#undef CARVE_WALKER

}  // namespace carve::walk
