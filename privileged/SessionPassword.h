#pragma once
// Where no credential store is available, the administrator password is
// kept for this session only, here: in locked memory (never swapped out),
// wiped explicitly when replaced or dropped, never written anywhere.

#include <cstddef>
#include <string>
#include <string_view>

#include "system/locked_secret.h"

class SessionPassword {
 public:
  static SessionPassword& Shared();

  SessionPassword();
  ~SessionPassword();
  SessionPassword(const SessionPassword&) = delete;
  SessionPassword& operator=(const SessionPassword&) = delete;

  void Set(std::string_view secret);
  // Copies the secret into *out; false when none is held.
  bool Get(std::string* out) const;
  bool Held() const { return !secret_.empty(); }
  void Clear();

 private:
  static constexpr std::size_t kCapacity = 4096;
  sys::LockedSecret secret_;
};
