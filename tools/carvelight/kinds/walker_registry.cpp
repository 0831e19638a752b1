#include <string_view>

#include "carvelight/kinds/kind.h"
#include "carvelight/kinds/walkers.h"

namespace carve {

Walker FindWalker(std::string_view name) {
  struct Entry {
    std::string_view name;
    Walker walker;
  };
  static constexpr Entry kWalkers[] = {
      {"jpeg", walk::WalkJpeg},
      {"png", walk::WalkPng},
  };
  for (const Entry& e : kWalkers)
    if (e.name == name) return e.walker;
  return nullptr;
}

}  // namespace carve
