#pragma once
// A secret (the administrator password) in memory of its own: locked so it
// is never swapped out, left out of core dumps, and wiped whenever it is
// replaced or dropped. While any secret is held the process is not
// dumpable, so no core file is written and no process of the same user can
// attach to it; the previous setting comes back once none is held.
//
// The text is handed out only through View(), for the places that write it
// out (a terminal, the credential store). It is never copied implicitly.

#include <cstddef>
#include <string_view>

namespace sys {

class LockedSecret {
 public:
  LockedSecret() = default;
  ~LockedSecret();
  LockedSecret(const LockedSecret&) = delete;
  LockedSecret& operator=(const LockedSecret&) = delete;

  LockedSecret& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  void Assign(std::string_view text);
  void clear();
  bool empty() const { return length_ == 0; }
  std::size_t size() const { return length_; }

  // The secret itself; valid until the next change.
  std::string_view View() const { return {page_ ? page_ : "", length_}; }

  friend bool operator==(const LockedSecret& a, std::string_view b) { return a.View() == b; }

  // Whether the last assignment got locked memory (false: the system's
  // lock limit was reached; the secret is still wiped and left out of dumps).
  bool Locked() const { return locked_; }

 private:
  void Release();
  char* page_ = nullptr;  // owned: mmap'd
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  bool locked_ = false;
  bool counted_ = false;  // counts towards "a secret is held"
};

// True while any LockedSecret holds text (core dumps are off then).
bool SecretHeld();

}  // namespace sys
