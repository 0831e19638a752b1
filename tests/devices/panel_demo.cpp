// Shows the drive panels of fixture devices in a window, for a screenshot
// under Xvfb: panel_demo <folder for the fixture images>.

#include <cstdio>
#include <string>
#include <vector>

#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "devices_test_support.h"
#include "foundation/ShellCommand.h"
#include "foundation/ShellPaths.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/window.h"

namespace D = gDriveFunctions;

// Paints three drive records one above the other in a window, using disks made from image files.
// main builds the drive list before it creates the window, so the records are there when the
// canvases first paint. Each canvas looks up its record by name and lets it draw itself.
class PanelWindow : public fw::Window {
 public:
  void Layout() override {
    Title("Drive panels");
    SetSize(460, 3 * 150);
  }
  void CreateControls() override {
    for (int i = 0; i < 3; ++i) {
      auto c = Add<fw::Canvas>("Canvas1", i);
      c->SetBounds(0, i * 150, 460, 150);
      // i is captured by value, since the handler runs long after the loop has ended.
      c->onPaint = [i](fw::Canvas&, fw::Graphics& g) {
        static const char* names[] = {"disk1", "disk1s1", "disk3"};
        // Looked up anew at each paint; without a record the handler draws nothing.
        if (auto r = D::Drive_Record(names[i])) r->DrawData(g);
      };
    }
  }
};

class DemoApp : public fw::Application {};

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  DemoApp app;
  devtest::DeviceEnvironment env({"# empty"});
  const std::string d = env.dir();
  devtest::MakeMbrImage(d + "/alpha.img", 2, 8);
  devtest::MakeBareFat16(d + "/card.img");
  env.SetFixture({"disk 1 alpha.img model=\"Alpha Disk\" serial=A1",
                  "disk 3 card.img model=\"Gamma Card\" removable"});
  auto builder = devtest::MainWindowBuilder();
  devtest::RunBuild(*builder);
  // Nothing here mounts the slice, so a volume name and percentage are filled in by hand for the
  // panel to show.
  if (auto r = D::Drive_Record("disk1s1")) {
    r->SetProperty("DisplayName", "ALPHA");
    r->SetProperty("Percentage", "45%");
  }
  std::printf("%zu records\n", D::gDrives->myarray.size());
  fw::New<PanelWindow>();
  return app.Run();
}
