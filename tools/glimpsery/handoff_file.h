#pragma once
// The helpers' side of the hand-off: "path.txt" in the user's private
// runtime folder holds one line, the absolute path of the item to work on.

#include <optional>
#include <string>

namespace helperapp {

// The path named by the hand-off file in `folder` (with its trailing "/"),
// or nullopt when the file is missing, too long, not one absolute path, or
// holds control bytes. The file itself is opened without following a link.
std::optional<std::string> ReadHandOffPath(const std::string& folder);

}  // namespace helperapp
