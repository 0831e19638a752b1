// Shows the main window over whatever devices the device map offers (set
// GLM_DEVMAP_FIXTURE for fixture disks), for screenshots:
//   scripts/screenshot.sh out.png 8 build/tests/mainwindow/window1_demo
#include <memory>

#include "app/MenuBar1.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/window.h"
#include "mainwindow/Window1.h"
#include "support/demo_resources.h"

namespace {

class DemoApp : public fw::Application {
 public:
  void Event_Open() override {
    gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
    gBrambletideGlobals1::gApplication_IsFront = true;
    fw::Instance<Window1>()->Show();
  }
};

}  // namespace

int main(int argc, char** argv) {
  return testsupport::RunDemo<DemoApp>(argc, argv);
}
