#include "privileged/SessionPassword.h"

#include <sys/mman.h>

#include <cstring>

namespace {
// Plain memset may be optimised away before munmap.
void Wipe(void* p, std::size_t n) {
  explicit_bzero(p, n);
}
}  // namespace

SessionPassword& SessionPassword::Shared() {
  static SessionPassword holder;
  return holder;
}

SessionPassword::SessionPassword() {
  void* p = mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  if (mlock(p, kCapacity) != 0) {
    munmap(p, kCapacity);
    return;
  }
  madvise(p, kCapacity, MADV_DONTDUMP);
  page_ = static_cast<char*>(p);
}

SessionPassword::~SessionPassword() {
  if (!page_) return;
  Wipe(page_, kCapacity);
  munlock(page_, kCapacity);
  munmap(page_, kCapacity);
}

void SessionPassword::Set(std::string_view secret) {
  Clear();
  // Without locked memory nothing is kept: the user is asked again.
  if (!page_ || secret.size() >= kCapacity) return;
  std::memcpy(page_, secret.data(), secret.size());
  length_ = secret.size();
}

bool SessionPassword::Get(std::string* out) const {
  if (!page_ || length_ == 0) return false;
  out->assign(page_, length_);
  return true;
}

void SessionPassword::Clear() {
  if (page_) Wipe(page_, kCapacity);
  length_ = 0;
}
