/*
 * Makes a custom format's name fit one comma-separated field, replacing bytes one for one so its
 * length stays.
 */
#include "carvetell/custom_formats.h"

namespace carvetell {

std::string CustomFormatName(std::string_view name) {
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    r.push_back(b < 32 || b > 127 || c == ',' ? '.' : c);
  }
  return r;
}

}  // namespace carvetell
