/*
 * Drives the system's account tools through the shell to make a temporary user, run commands as it
 * and delete it again. The account name ends in the pid of the process that made it, which lets a
 * later run tell abandoned accounts from those in use.
 */
#include "support/sudo_account.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace sudotest {

int System(const std::string& cmd) {
  return std::system(cmd.c_str());
}

std::string RandomText(int n) {
  static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  while (static_cast<int>(out.size()) < n) {
    unsigned char b;
    // 228 is 4 * 57, so each of the 57 characters gets exactly four byte values; a modulo over all
    // 256 would favour the first 28.
    if (getrandom(&b, 1, 0) == 1 && b < 228) out += letters[b % 57];
  }
  return out;
}

bool CanMakeAccounts() {
  return geteuid() == 0 &&
         System("command -v sudo >/dev/null && command -v useradd >/dev/null") == 0;
}

bool AnyCommandLineHolds(const std::string& text) {
  for (const auto& proc : ProcessFolders())
    if (ReadProcFile(proc / "cmdline").find(text) != std::string::npos) return true;
  return false;
}

namespace {

void RemoveAccount(const std::string& name) {
  // Processes go first because userdel refuses a user who is still running some; the semicolon
  // lets it run even when pkill finds none.
  System("pkill -KILL -u " + name + " 2>/dev/null; userdel -r " + name + " 2>/dev/null");
  System("rm -rf /run/sudo/ts/" + name + " /var/lib/sudo/lectured/" + name + " /tmp/runtime-" +
         name);
}

}  // namespace

void RemoveLeftoverAccounts(const std::string& prefix) {
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string pid = name.substr(prefix.size());
    // Only a purely numeric rest counts as a pid: with prefix "t-", "t-12" goes on, "t-" and
    // "t-12x" are left alone.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::exists("/proc/" + pid)) continue;
    RemoveAccount(name);
  }
}

bool Account::Create(const std::string& prefix, bool sudoGroup) {
  // Set before any step can fail, so Remove() also clears a half-made account.
  name = prefix + std::to_string(getpid());
  password = RandomText(20);
  bool ok =
      System("useradd -m -s /bin/bash " + std::string(sudoGroup ? "-G sudo " : "") + name) == 0;
  // The password goes through stdin, which keeps it off every command line.
  FILE* p = popen("chpasswd", "w");
  if (!p) return false;
  fprintf(p, "%s:%s\n", name.c_str(), password.c_str());
  ok &= pclose(p) == 0;
  return ok;
}

void Account::Remove() {
  if (!name.empty()) RemoveAccount(name);
}

void SudoGroupRule::Add(const char* file) {
  file_ = file;
  if (System("grep -qsE '^%sudo[[:space:]]' /etc/sudoers /etc/sudoers.d/*") == 0) return;
  std::ofstream(file) << "%sudo ALL=(ALL:ALL) ALL\n";
  chmod(file, 0440);
  added_ = true;
}

void SudoGroupRule::Remove() {
  if (added_) unlink(file_);
  added_ = false;
}

bool HandOverWork(const fs::path& work, const std::string& user, const std::string& password) {
  std::ofstream(work / "secret") << password << "\n";
  // Runs after the secret is written, so the recursive chown covers that file too.
  return System("chown -R " + user + " " + work.string() + " && chmod 700 " + work.string() +
                " && chmod 600 " + (work / "secret").string()) == 0;
}

std::string RunAs(const std::string& user, const std::string& commandLine) {
  const std::string cmd = "runuser -u " + user + " -- env -i PATH=/usr/bin:/bin HOME=/home/" +
                          user + " USER=" + user + " " + commandLine + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string After(const std::string& out, const std::string& marker) {
  const auto at = out.find(marker);
  if (at == std::string::npos) return {};
  // For "x ID 7\n" and marker "ID ", at is 2 and the newline 6, giving 6 - 2 - 3 = 1 character,
  // "7". Without a newline the count is huge and substr stops at the end.
  return out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
}

}  // namespace sudotest
