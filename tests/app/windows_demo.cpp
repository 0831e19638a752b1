// Shows the About window and the new-version window side by side, for
// screenshots under Xvfb.
#include "app/ETPhoneHomeWindow.h"
#include "app/FileTypes.h"
#include "app/Main.h"
#include "app/MenuBar1.h"
#include "app/gStartupWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/window.h"

namespace {
class DemoApp : public fw::Application {
 public:
  void Event_Open() override {
    gBrambletideGlobals1::gDoneStartup = true;  // the About box: stays open
    auto about = fw::New<gStartupWindow>();
    about->Left(20);
    about->Top(60);
    auto notice = fw::New<ETPhoneHomeWindow>();
    notice->Left(680);
    notice->Top(60);
  }
};
}  // namespace

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  Local_ModuleInitialisers();
  AppResources::RegisterArtwork(GLM_RESOURCES_DIR "/Artwork");
  _InitFileTypes();
  DemoApp app;
  app.MenuBar(MenuBar1());
  const int code = app.Run();
  Local_ModuleFinalisers();
  return code;
}
