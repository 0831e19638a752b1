#pragma once
// Before reading a mounted volume: flush the file systems that live on the
// source, and only those (a global sync can hang on an unrelated mount).

namespace voidscout {

// fd is the opened source: a block device (a mount on it or on one of its
// partitions is flushed) or an image file (mounts on the loop devices backed
// by it are flushed). Best effort: failures are ignored.
void FlushMountedFileSystems(int fd);

}  // namespace voidscout
