#pragma once
// Throw-away accounts for the tests that run a driver program through the
// real sudo: made and removed by root, with a random password, and the sudo
// group's rule where the system has none.

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace sudotest {

namespace fs = std::filesystem;

using testfiles::ProcessFolders;
using testfiles::ReadFile;
using testfiles::ReadProcFile;
int System(const std::string& cmd);
// Letters and digits that cannot be mistaken for one another.
std::string RandomText(int n);
// Whether this process may make accounts and sudo is there to use.
bool CanMakeAccounts();

// Whether any running process's command line holds `text`.
bool AnyCommandLineHolds(const std::string& text);

// Removes accounts <prefix><pid> of earlier runs whose process is gone.
void RemoveLeftoverAccounts(const std::string& prefix);

struct Account {
  std::string name, password;

  // Makes <prefix><this pid> with a home folder and a random password,
  // in the sudo group when `sudoGroup`; false when any step failed.
  bool Create(const std::string& prefix, bool sudoGroup = true);
  // Ends its processes and removes it, its home and its sudo records.
  void Remove();
};

// "%sudo ALL=(ALL:ALL) ALL" in `file` while the system has no rule of the
// sudo group; Remove() takes back only what Add() wrote.
class SudoGroupRule {
 public:
  void Add(const char* file);
  void Remove();

 private:
  const char* file_ = nullptr;
  bool added_ = false;
};

// Writes `password` to <work>/secret for a driver and gives `work` to
// `user`, private (0700, the secret 0600); false when a step failed.
bool HandOverWork(const fs::path& work, const std::string& user, const std::string& password);

// Runs `commandLine` as the account with a minimal environment and returns
// what it wrote to stdout and stderr.
std::string RunAs(const std::string& user, const std::string& commandLine);

// The rest of the line after `marker` in `out` ("" when absent).
std::string After(const std::string& out, const std::string& marker);

}  // namespace sudotest
