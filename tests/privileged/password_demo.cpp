// Opens the password dialog over a document window, for screenshots under
// Xvfb (scripts/screenshot.sh).
#include "foundation/AppResources.h"
#include "framework/application.h"
#include "framework/window.h"
#include "privileged/gAuthenticateWindow.h"

namespace {
class Owner : public fw::Window {
 public:
  void Layout() override {
    Title("Owner");
    SetSize(900, 645);
    Placement(fw::Placement::MainScreen);
  }
};

class DemoApp : public fw::Application {
 public:
  void Event_Open() override {
    fw::New<Owner>();
    fw::New<gAuthenticateWindow>();
  }
};
}  // namespace

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  AppResources::RegisterArtwork(GLM_RESOURCES_DIR "/Artwork");
  DemoApp app;
  return app.Run();
}
