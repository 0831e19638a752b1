/*
 * Keeps secret text in private mapped pages and switches off process dumps while any is held. Each
 * object adds at most one to a shared count, tracked by counted_; the first holder saves the
 * dumpable setting and the last one restores it.
 */
#include "system/locked_secret.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace sys {
namespace {

struct Held {
  std::mutex mutex;
  int count = 0;
  int savedDumpable = 1;
};

Held& held() {
  static Held h;
  return h;
}

void CountHeld(bool add) {
  Held& h = held();
  std::lock_guard lock(h.mutex);
  if (add) {
    if (h.count++ == 0) {
      const int d = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
      h.savedDumpable = d < 0 ? 1 : d;
      prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
  } else if (h.count > 0 && --h.count == 0) {
    prctl(PR_SET_DUMPABLE, h.savedDumpable, 0, 0, 0);
  }
}

std::size_t PagesFor(std::size_t bytes) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // Leaves at least one spare byte, matching the strict size test in Assign: with 4096-byte pages,
  // 4095 bytes need one page and 4096 need two.
  return (bytes / p + 1) * p;
}

}  // namespace

bool SecretHeld() {
  Held& h = held();
  std::lock_guard lock(h.mutex);
  return h.count > 0;
}

LockedSecret::~LockedSecret() {
  Release();
}

void LockedSecret::Release() {
  clear();
  if (!page_) return;
  if (locked_) munlock(page_, capacity_);
  munmap(page_, capacity_);
  page_ = nullptr;
  capacity_ = 0;
  locked_ = false;
}

void LockedSecret::Assign(std::string_view text) {
  if (text.empty()) {
    clear();
    return;
  }
  if (!counted_) {
    CountHeld(true);  // before the text is in memory
    counted_ = true;
  }
  if (text.size() < capacity_) {
    // memmove: the text may be part of our own page.
    std::memmove(page_, text.data(), text.size());
    // Wipes what a longer secret left behind. It must follow the move, because the new text may
    // lie in that tail.
    explicit_bzero(page_ + text.size(), capacity_ - text.size());
    length_ = text.size();
    return;
  }
  const std::size_t size = PagesFor(text.size());
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    clear();
    return;
  }
  madvise(p, size, MADV_DONTDUMP);
  const bool locked = mlock(p, size) == 0;
  std::memcpy(p, text.data(), text.size());
  // Otherwise clear() inside Release could bring the count to zero and make the process dumpable
  // for a moment. The copy above comes first because text may point into the old page.
  counted_ = false;  // the old page goes without touching the count
  Release();
  counted_ = true;
  page_ = static_cast<char*>(p);
  capacity_ = size;
  locked_ = locked;
  length_ = text.size();
}

void LockedSecret::clear() {
  // Wipes the whole capacity but keeps the page for the next Assign; only Release unmaps it.
  if (page_) explicit_bzero(page_, capacity_);
  length_ = 0;
  if (counted_) {
    counted_ = false;
    CountHeld(false);
  }
}

}  // namespace sys
