// Shows the format window with a few custom formats, a listed set of
// built-in formats and some samples, for screenshots:
//   scripts/screenshot.sh out.png 6 build/tests/formats/formats_window_demo
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/MenuBar1.h"
#include "formats/DriveRetroveFormatsWindow.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/window.h"
#include "privileged/gAuthenticatedShell.h"
#include "support/demo_resources.h"
#include "system/locations.h"

namespace {

// Fills the format window with custom formats, reported built-in formats and dropped sample files,
// so that a screenshot shows it in use. The setup callback in main makes a temporary folder, keeps
// it in dir_ and roots the program's locations there; Event_Open needs dir_ to be set, as it
// writes its samples into it.
class DemoApp : public fw::Application {
 public:
  void Event_Open() override {
    namespace F = DriveRetroveFunctions;
    // The two lists are parallel: the name at an index belongs to the body at the same index.
    F::Retrove_CustomTypesName = {"Viewer glx", "Unknown", "Unknown 1"};
    F::Retrove_CustomTypesData = {"ext:glx\ridtype: idfrom:0 id:474c4d58\r",
                                  "ext:dat\ridtype: idfrom:0 id:ab\r", "idtype: idfrom:0 id:cd\r"};
    F::Retrove_PutCustomTypesData();
    auto w = fw::New<DriveRetroveFormatsWindow>();
    // The window's own shell is stopped first, and the listing is then handed to its line handler
    // by hand.
    w->gAuthenticatedShell4->KillYourself();
    w->gAuthenticatedShell4_GotLine("Carvetell,0,TypesList,Start");
    for (const char* t : {"PNG", "JPEG", "GIF", "PDF", "ZIP", "MP3", "TIFF", "BMP"})
      w->gAuthenticatedShell4_GotLine(std::string("Carvetell,0,FileType,") + t);
    w->gAuthenticatedShell4_GotLine("Carvetell,0,TypesList,End");
    std::vector<std::filesystem::path> samples;
    for (int i = 0; i < 7; ++i) {
      std::filesystem::path p = dir_ / ("sample " + std::to_string(i) + ".glx");
      // The samples are 404 to 410 bytes long and share only the leading GLMX, as the filler runs
      // from 'a' to 'g'.
      std::ofstream(p, std::ios::binary) << "GLMX" << std::string(400 + i, char('a' + i));
      samples.push_back(p);
    }
    w->Event_DropObject(samples, 0);
  }
  std::filesystem::path dir_;
};

}  // namespace

int main(int argc, char** argv) {
  return testsupport::RunDemo<DemoApp>(argc, argv, [](DemoApp& app) {
    char tmpl[] = "/tmp/glm-formats-demo-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    app.dir_ = mkdtemp(tmpl);
    sys::SetLocationsRoot(app.dir_.string());
    std::filesystem::create_directories(app.dir_ / "data" / "Brambletide");
  });
}
