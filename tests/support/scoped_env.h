#pragma once
// Environment variables that a test changes and puts back: one for a
// scope, or several set in a fixture's SetUp.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// An environment variable's value, or nullopt when it is unset.
inline std::optional<std::string> GetEnv(const char* name) {
  const char* v = ::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Sets `name` to `value` (nullopt: unsets it).
inline void PutEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

// Variables set or unset through it; each gets its first saved value back,
// newest first, on Restore() or at the end.
class SavedEnvironment {
 public:
  SavedEnvironment() = default;
  ~SavedEnvironment() { Restore(); }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }
  // Puts `folder` in front of PATH.
  void PrependPath(const std::string& folder) {
    Set("PATH", folder + ":" + GetEnv("PATH").value_or(""));
  }
  void Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) PutEnv(it->first, it->second);
    saved_.clear();
  }

 private:
  void Save(const std::string& name) { saved_.emplace_back(name, GetEnv(name.c_str())); }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets (or unsets, for nullptr) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) {
    if (value)
      env_.Set(name, value);
    else
      env_.Unset(name);
  }

 private:
  SavedEnvironment env_;
};

}  // namespace testsupport
