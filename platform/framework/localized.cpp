/*
 * Keeps one process-wide translation table behind free functions; a lookup returns a copy, and a
 * later write replaces an earlier one.
 */
#include "framework/localized.h"

#include <utility>

namespace fw {
namespace {

// Built on first call, so static initialisers elsewhere can already use it.
std::map<Text, Text>& Table() {
  static std::map<Text, Text> table;
  return table;
}

}  // namespace

Text SystemGetLocalizedString(const Text& key, const Text& english) {
  const auto& table = Table();
  const auto found = table.find(key);
  return found == table.end() ? english : found->second;
}

void SetLocalizedString(const Text& key, const Text& translation) {
  Table()[key] = translation;
}

void SetLocalizedStrings(std::map<Text, Text> table) {
  Table() = std::move(table);
}

void ClearLocalizedStrings() {
  Table().clear();
}

}  // namespace fw
