#pragma once
// Depth-first walk of a folder source: every regular file under it, links
// not followed, names in byte order.

#include <cstdint>
#include <functional>
#include <string>

namespace carve {

// `visit` gets the member's path (root + relative path), an open read-only
// descriptor it takes over, and the file's size; it returns false to stop.
// `skipped` is told about members that cannot be used.
bool WalkFolder(
    const std::string& root,
    const std::function<bool(const std::string& path, int fd, std::uint64_t size)>& visit,
    const std::function<void(const std::string& why)>& skipped);

}  // namespace carve
