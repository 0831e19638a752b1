// The shell's neighbours reached for real: the preferences file written by
// the new-version window's check box, and the preview files removed at quit.
#include <filesystem>
#include <fstream>

#include "app/ETPhoneHomeWindow.h"
#include "app_fixture.h"
#include "framework/checkbox.h"
#include "mainwindow/ShellNeighbours.h"
#include "privileged/PreferencesModule.h"
#include "system/locations.h"

namespace {

namespace G = gBrambletideGlobals1;
namespace fs = std::filesystem;

// Runs the connected neighbours against real files in a temporary folder. SetUp points the
// locations root there, clears the two preferences hooks and connects the neighbours before it
// makes the application. TearDown runs the base tear-down first, then resets the paths and deletes
// the folder. One test sends a preference through the window and the file, the other closes the
// application and lists what is left.
class RealNeighbours : public apptest::AppFixture {
 protected:
  fs::path root;
  void SetUp() override {
    AppFixture::SetUp();
    // The process id and the test name keep runs that overlap apart.
    root = fs::temp_directory_path() /
           ("glm-app-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    sys::SetLocationsRoot(root.string());
    sys::SetResourcesFolder(GLM_RESOURCES_DIR);  // the installation's settings
    // Cleared after the base SetUp, so that a hook set there cannot remain when the neighbours are
    // connected.
    Neighbours::WritePrefsHook = nullptr;
    Neighbours::CheckPrefsHook = nullptr;
    ConnectShellNeighbours();  // as the executable does
    MakeApp();
  }
  void TearDown() override {
    AppFixture::TearDown();
    sys::SetLocationsRoot("");
    sys::SetResourcesFolder("");
    fs::remove_all(root);
  }
};

TEST_F(RealNeighbours, TheCheckBoxChoiceIsReadBackAtTheNextStart) {
  Neighbours::Global_CheckPrefs();  // first run: the file is made with defaults
  EXPECT_FALSE(G::gPrefsDisableFutureVersionChecks);
  auto w = fw::New<ETPhoneHomeWindow>();
  w->CheckBox1->Value(true);
  w->Close();
  auto file = PreferencesModule::Global_GetPrefsFile();
  ASSERT_TRUE(file && file->Exists());
  // Reset by hand, so that the true expected below can come from the file alone.
  G::gPrefsDisableFutureVersionChecks = false;
  Neighbours::Global_CheckPrefs();
  EXPECT_TRUE(G::gPrefsDisableFutureVersionChecks);
  // ... so the next start-up makes no check.
  ETPhoneHomeModule::Global_CheckET();
  EXPECT_FALSE(ETPhoneHomeModule::ETPhoneHomeCaller);
  EXPECT_EQ(FileWebCheck()->Text(), "Enable Web Check");
}

TEST_F(RealNeighbours, QuitRemovesOnlyThePreviewCopies) {
  const fs::path tmp = sys::LocationPath(sys::Location::Temporary);
  // The first two names go: twelve digits, then a dot. The others stay, for having no digits, a
  // leading x, or thirteen digits.
  for (const char* name : {"789012347891.jpg", "789012347891.2.mov", "keep.txt",
                           "x789012347891.jpg", "7890123478910.jpg"})
    std::ofstream(tmp / name) << "data";
  App()->Event_Close();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename());
  // A directory iterator has no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"7890123478910.jpg", "keep.txt", "x789012347891.jpg"}));
}

}  // namespace
