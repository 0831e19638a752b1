// The preferences keep the administrator password in the real Secret
// Service: run by with_keyring.sh on a session bus of its own with an
// unlocked keyring (CTest: privileged_prefs_keyring).
#include <gtest/gtest.h>

#include <string>

#include "cipher/brambletide_encoding.h"
#include "privileged_test_support.h"

using namespace privtest;

namespace {

class PrefsKeyring : public PrivilegedTest {
 protected:
  void SetUp() override {
    PrivilegedTest::SetUp();
    g::gRootPass.clear();
    PreferencesModule::Global_RemoveStoredPassword();
  }
  void TearDown() override {
    PreferencesModule::Global_RemoveStoredPassword();
    PrivilegedTest::TearDown();
  }
  static std::string InKeyring() {
    std::string s;
    const auto status = sys::ReadCredential(PreferencesModule::Global_CredentialAccount(), &s);
    return status == sys::CredentialStatus::Ok ? s : "<" + std::to_string(int(status)) + ">";
  }
  std::string FileBytes() const { return ReadFile(root / "home/config/Gleanmaster Prefs"); }
};

TEST_F(PrefsKeyring, TheSecretServiceIsTheOneInUse) {
  ASSERT_TRUE(sys::CredentialStoreAvailable()) << "no secret service on this session bus";
}

// Stored by a write, read back by the next start, replaced, and removed when
// rejected or at uninstall; never held in the session's memory meanwhile.
TEST_F(PrefsKeyring, StoresReadsAndRemovesThePassword) {
  ASSERT_TRUE(sys::CredentialStoreAvailable());
  const std::string notFound = "<" + std::to_string(int(sys::CredentialStatus::NotFound)) + ">";
  EXPECT_EQ(InKeyring(), notFound);

  g::gRootPass = "first-Secret";
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(InKeyring(), "first-Secret");
  EXPECT_FALSE(SessionPassword::Shared().Held());
  EXPECT_EQ(FileBytes().find("first-Secret"), std::string::npos);

  // The next start: the file holds the sentinel, the keyring the password.
  g::gRootPass.clear();
  PreferencesModule::Global_CheckPrefs();
  EXPECT_EQ(g::gRootPass, "first-Secret");

  g::gRootPass = "second-Secret";
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(InKeyring(), "second-Secret");

  // A rejected password (the sentinel) leaves the keyring.
  g::gRootPass = "NoPassWordSupplied";
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(InKeyring(), notFound);
  PreferencesModule::Global_CheckPrefs();
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));

  // Uninstalling removes it.
  g::gRootPass = "third-Secret";
  PreferencesModule::Global_WritePrefs();
  EXPECT_EQ(InKeyring(), "third-Secret");
  PreferencesModule::Global_RemoveStoredPassword();
  EXPECT_EQ(InKeyring(), notFound);
}

}  // namespace
