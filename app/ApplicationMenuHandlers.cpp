/*
 * Ties menu item names to the application object's action methods. The application object must
 * exist first, so App() is checked before the first handler is added.
 */
#include "app/ApplicationMenuHandlers.h"

#include "app/MyApp.h"
#include "framework/errors.h"

void _ApplicationAddMenuHandlers() {
  MyApp* app = App();
  fw::CheckNil(app, "no application");
  // The handlers hold the raw app pointer, so they must not outlive the application object.
  app->AddMenuHandler("HelpMenu", [app] { return app->_HelpMenu_Action(); });
  app->AddMenuHandler("AppleAbout", [app] { return app->_AppleAbout_Action(); });
  app->AddMenuHandler("ApplekCaptionInstall",
                      [app] { return app->_ApplekCaptionInstall_Action(); });
  app->AddMenuHandler("HelpVisitWebsite", [app] { return app->_HelpVisitWebsite_Action(); });
  app->AddMenuHandler("HelpVisitGleanmasterPage",
                      [app] { return app->_HelpVisitGleanmasterPage_Action(); });
  app->AddMenuHandler("FileWebCheck", [app] { return app->_FileWebCheck_Action(); });
}
