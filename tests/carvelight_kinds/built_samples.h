#pragma once
// Samples built in code, for formats no Debian tool writes (or not quickly).

#include <string>

namespace carve::test {

std::string BuildJpegWithThumbnail();

}  // namespace carve::test
