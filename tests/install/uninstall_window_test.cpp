// The uninstall window and its procedure, run against the stand-in sudo:
// the queued lines, what goes at once and what the root lines remove, the
// preferences file and the stored password, keys, and the layout.
#include <gtest/gtest.h>

#include "foundation/gBrambletideLanguageStrings.h"
#include "install/gUnInstallWindow.h"
#include "install_test_support.h"

using namespace installtest;
namespace L = gBrambletideLanguageStrings;

namespace {

class UnInstallWindow : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // What an installation left: the tools with the settings file, their
    // staging copies, and the user's custom formats beside them.
    fs::create_directories(tools);
    fs::create_directories(staging);
    for (const auto& n : kTools) {
      fs::copy(resources / n, tools / n, fs::copy_options::recursive);
      fs::copy(resources / n, staging / n, fs::copy_options::recursive);
    }
    fs::create_directories(tools);
    fs::copy_file(resources / "installation.conf", tools / "installation.conf");
    WriteFile(tools / "not ours", "kept");
    WriteFile(staging / "CarvelightMotifKinds", "custom formats");
    WriteFile(prefs, "preferences");
    SessionPassword::Shared().Set(kPassword);
  }

  std::shared_ptr<gUnInstallWindow> Window() { return fw::Instance<gUnInstallWindow>(); }

  std::vector<std::string> ExpectedLines(const std::string& s, const std::string& k) const {
    std::vector<std::string> out;
    for (const std::string n :
         {"Voidscout", "Carvelight", "CarvelightKinds", "CarvelightMotifs", "installation.conf"})
      out.push_back(s + " rm -R " + (tools / n).string());
    out.push_back(s + " rmdir " + tools.string());
    out.push_back("echo DONE" + k);
    return out;
  }
};

TEST_F(UnInstallWindow, RemovesWhatWasInstalledThenQuits) {
  for (const auto& c : kStarts) {
    SCOPED_TRACE(c.name);
    if (c.bootDisc) {
      TearDown();
      SetUp();
    }
    testsupport::UseSudoStrings(c.bootDisc);
    quits = 0;
    auto w = Window();
    w->PushButton1->Push();
    EXPECT_EQ(w->gAuthenticatedShell1->commandslist, ExpectedLines(g::gSudo, g::gSudoKill));
    // Before any root line has run: the preferences and the stored password
    // are gone, and so are the staging copies.
    EXPECT_TRUE(g::gDoQuit);
    EXPECT_FALSE(w->PushButton1->Enabled());
    EXPECT_EQ(w->ProgressBar1->Maximum(), 0);
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_EQ(Stored(), "");
    EXPECT_EQ(g::gRootPass, kPassword) << "the queue still answers sudo";
    EXPECT_TRUE(fs::exists(tools / "Voidscout"));
    EXPECT_EQ(Tree(staging), std::vector<std::string>{"CarvelightMotifKinds"});
    // The kinds folder, which a single delete cannot remove, is in the
    // Trash as its first five bytes and the seconds since 1904.
    std::string trashed;
    for (const auto& e : fs::directory_iterator(trash)) trashed = e.path().filename();
    EXPECT_EQ(trashed.substr(0, 5), "Carve") << trashed;
    EXPECT_GT(trashed.size(), 10u);
    EXPECT_EQ(trashed.substr(5).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_TRUE(fs::exists(trash / trashed / "archives/zip.kind"));

    ASSERT_TRUE(fwtest::RunUntil([&] { return quits > 0; }, 20000));
    EXPECT_EQ(Tree(tools), std::vector<std::string>{"not ours"}) << "a folder with more stays";
    EXPECT_FALSE(fs::exists(prefs));
    EXPECT_TRUE(messages.empty()) << messages[0];
    w->CloseNow();
  }
}

TEST_F(UnInstallWindow, RejectedPasswordQuitsWithoutADialogAndRemovesNothingAsRoot) {
  g::gRootPass = "wrong";
  int dialogs = 0;
  gAuthenticatedShell::PasswordDialogHook = [&] { ++dialogs; };
  // The queue rewrites the preferences when sudo rejects the password.
  gAuthenticatedShell::WritePrefsHook = [this] { WriteFile(prefs, "rewritten"); };
  auto w = Window();
  w->Event_KeyDown("\r");
  ASSERT_TRUE(fwtest::RunUntil([&] { return quits > 0; }, 20000));
  EXPECT_EQ(dialogs, 0);
  EXPECT_TRUE(fs::exists(tools / "Carvelight"));
  EXPECT_FALSE(fs::exists(prefs)) << "the uninstall leaves no preferences file";
  // Said before the quit, not taken for a removal.
  EXPECT_EQ(messages, std::vector<std::string>{L::kText_UninstallNothingRemoved()});
  w->CloseNow();
}

TEST_F(UnInstallWindow, AToolFolderLeftEmptyGoesToo) {
  fs::remove(tools / "not ours");
  auto w = Window();
  w->PushButton1->Push();
  ASSERT_TRUE(fwtest::RunUntil([&] { return quits > 0; }, 20000));
  EXPECT_FALSE(fs::exists(tools));
  EXPECT_TRUE(fs::exists(tools.parent_path()));
  EXPECT_TRUE(messages.empty());
  w->CloseNow();
}

TEST_F(UnInstallWindow, MissingResourcesFolderStillDeletesThePreferences) {
  sys::SetResourcesFolder((root / "no such folder").string());
  auto w = Window();
  w->PushButton1->Push();
  EXPECT_TRUE(w->gAuthenticatedShell1->commandslist.empty());
  EXPECT_FALSE(w->gAuthenticatedShell1->IsRunning());
  EXPECT_FALSE(fs::exists(prefs));
  EXPECT_TRUE(g::gDoQuit);
  fwtest::RunFor(300);
  EXPECT_TRUE(w->IsOpen());
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(fs::exists(staging / "Voidscout"));
  w->CloseNow();
}

TEST_F(UnInstallWindow, KeysAndTheSharedInstance) {
  auto w = Window();
  EXPECT_EQ(Window(), w) << "the open instance is reused";
  w->Event_KeyDown("?");
  w->Event_KeyDown("a");
  EXPECT_TRUE(w->PushButton1->Enabled());
  EXPECT_FALSE(g::gDoQuit);
  w->Event_KeyDown("\x1b");
  EXPECT_EQ(quits, 1) << "Escape quits";
  EXPECT_TRUE(fs::exists(prefs));
  w->Event_KeyDown("\x03");
  const auto queued = w->gAuthenticatedShell1->commandslist.size();
  w->Event_KeyDown("\r");
  w->PushButton1->Push();
  EXPECT_EQ(w->gAuthenticatedShell1->commandslist.size(), queued) << "started once";
  EXPECT_TRUE(w->HandleMenu("FileClose") == false);
  EXPECT_FALSE(w->IsOpen());
}

TEST_F(UnInstallWindow, LayoutButtonsAndTexts) {
  auto w = Window();
  ExpectSharedLayout(*w, "Uninstall");
  EXPECT_EQ(w->StaticText1->Text(),
            "Click on the \"Uninstall\" button to remove the files that were installed by this "
            "program.");
  // Control order as laid out: later ones lie above earlier ones.
  std::vector<std::string> order;
  for (const auto& c : w->Controls()) order.push_back(c->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"Rectangle1", "Canvas1", "ProgressBar1", "StaticText1",
                                             "Canvas2", "PushButton1"}));
  w->CloseNow();
}

}  // namespace
