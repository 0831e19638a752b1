// Shows the scan window for a made-up disk with a few hundred found files
// and one type folder expanded, for screenshots:
//   scripts/screenshot.sh out.png 8 build/tests/scan_window/scan_window_demo
#include <memory>

#include "app/MenuBar1.h"
#include "devices/gDriveFunctions.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/listbox.h"
#include "framework/window.h"
#include "scan/DriveRetroveWindow.h"
#include "support/demo_resources.h"

namespace {

class DemoApp : public fw::Application {
 public:
  void Event_Open() override {
    auto& drives = gDriveFunctions::gDrives;
    drives = std::make_shared<gTypeValueArray>();
    auto record = std::make_shared<gTypeValueClass>("disk7");
    record->SetProperty("Drive Title", "Demo Stick");
    record->SetProperty("Size", "8000000000");
    record->SetProperty("Preferred Block Size", "512");
    drives->AddItem(record);
    auto w = fw::New<DriveRetroveWindow>("disk7");
    const char* kinds[][2] = {{"jpg", "JPEG"},  {"png", "PNG"}, {"pdf", "PDF"},
                              {"none", "Text"}, {"mp3", "MP3"}, {"zip", "ZIP"}};
    for (int i = 0; i < 420; ++i) {
      const auto& k = kinds[i % 3 == 0 ? 0 : i % 6];
      w->Process_FoundFile(k[0], k[1], 4096.0 * i, 1000.0 + 37 * i, "/dev/rdisk7");
    }
    // JPEG in range folders, the second of them open.
    w->ListBox1->Expanded(0, true);
    w->ListBox1->Expanded(2, true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return testsupport::RunDemo<DemoApp>(argc, argv);
}
