// Shows the splash/About window and the new-version window side by side,
// for screenshots under Xvfb.
#include "app/ETPhoneHomeWindow.h"
#include "app/Main.h"
#include "app/MyApp.h"
#include "app/gStartupWindow.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/window.h"

int main(int argc, char** argv) {
  fw::Framework framework(argc, argv);
  Local_ModuleInitialisers();
  _InitFileTypes();
  _NewAppInstance();
  gBrambletideGlobals1::gDoneStartup = true;  // the About box: stays open
  auto about = fw::New<gStartupWindow>();
  about->Left(20);
  about->Top(40);
  auto notice = fw::New<ETPhoneHomeWindow>();
  notice->Left(640);
  notice->Top(40);
  const int code = App()->Run();
  Local_ModuleFinalisers();
  return code;
}
