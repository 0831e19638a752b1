#pragma once
// Localised strings: a translations table keyed by text ids, which may be
// empty; lookups fall back to the caller's English default.

#include <map>

#include "framework/text.h"

namespace fw {

// The translation stored under `key` (exact match), or `english`.
Text SystemGetLocalizedString(const Text& key, const Text& english);

void SetLocalizedString(const Text& key, const Text& translation);
void SetLocalizedStrings(std::map<Text, Text> table);
void ClearLocalizedStrings();

}  // namespace fw
