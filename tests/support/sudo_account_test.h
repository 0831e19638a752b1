#pragma once
// A test suite run as one throw-away account in the sudo group, made for the
// suite and removed after it, and a scratch folder for each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/staged_bundle.h"
#include "support/sudo_account.h"

namespace sudotest {

class SudoAccountTest : public ::testing::Test {
 protected:
  // Call from SetUpTestSuite: removes this prefix's leftovers, makes
  // <prefix><pid>, and the sudo group's rule in `ruleFile` if needed.
  static void SetUpAccount(const std::string& prefix, const char* ruleFile) {
    if (!CanMakeAccounts()) return;
    RemoveLeftoverAccounts(prefix);
    ready = account.Create(prefix);
    name = account.name;
    password = account.password;
    rule.Add(ruleFile);
  }
  static void TearDownAccount() {
    account.Remove();
    rule.Remove();
    ready = false;
  }

  // Skips the test without the account; else makes `work` from the
  // mkdtemp template.
  void SetUpScratch(const std::string& tmpl) {
    if (!ready) GTEST_SKIP() << "needs root, sudo and useradd";
    std::string path = tmpl;
    work = mkdtemp(path.data());
  }
  void TearDown() override {
    std::error_code ec;
    if (!work.empty()) fs::remove_all(work, ec);
    staged.reset();
  }

  // The account's password in <work>/secret, for the driver.
  void WriteSecret() const { std::ofstream(work / "secret") << password << "\n"; }

  // Stages the driver `program` with the build's Resources folder for the
  // account (the build tree may be out of its reach); fails the test when
  // that did not work.
  const StagedBundle& Stage(const fs::path& program) {
    staged = std::make_unique<StagedBundle>(program, GLM_RESOURCES_DIR);
    EXPECT_TRUE(staged->ok()) << staged->error();
    return *staged;
  }

  static inline Account account;
  static inline SudoGroupRule rule;
  static inline std::string name, password;
  static inline bool ready = false;
  fs::path work;
  std::unique_ptr<StagedBundle> staged;
};

// What a suite's account and scratch folders are called: the account
// <prefix><pid>, the sudo group's rule file (written only where the system
// has no rule), and the mkdtemp template of each test's scratch folder.
struct SuiteNames {
  const char* prefix;
  const char* ruleFile;
  const char* scratch;
};

// A SudoAccountTest suite made and removed with those names.
template <const SuiteNames& Names>
class SudoSuite : public SudoAccountTest {
 protected:
  static void SetUpTestSuite() { SetUpAccount(Names.prefix, Names.ruleFile); }
  static void TearDownTestSuite() { TearDownAccount(); }
  void SetUp() override { SetUpScratch(Names.scratch); }
};

}  // namespace sudotest
