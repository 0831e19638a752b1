/*
 * Takes the process from start to exit. ProcessEntry sets up the framework and the device watch,
 * runs the module initialisers, Main and the finalisers, then removes the temporary folder. Main
 * creates the file types and the application before entering the event loop.
 */
#include "app/Main.h"

#include "app/ApplicationMenuHandlers.h"
#include "app/ETPhoneHomeModule.h"
#include "app/ETPhoneHomeSocket.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/MyApp.h"
#include "app/Neighbours.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/errors.h"
#include "system/device_events.h"
#include "system/locations.h"

void _InitFileTypes() {
  FileTypes::_Initialize();
}

void Local_ModuleInitialisers() {
  gBrambletideGlobals1::gInstallCLI.clear();
  Neighbours::ConnectProductHooks();
}

void Local_ModuleFinalisers() {
  ETPhoneHomeModule::Local_ReleaseChecks();
  Neighbours::gDrives().reset();
  _ReleaseAppInstance();
  MenuBar1_Release();
  FileTypes::_Release();
  gBrambletideGlobals1::Global_ReleaseGlobals();
  Neighbours::ReleaseResources();
}

int Main() {
  // An error escaping a step ends the sequence there and goes to the
  // framework's handling of unhandled errors.
  int code = 0;
  fw::Dispatch([&] {
    _InitFileTypes();
    _NewAppInstance();
    // Needs the application object, so _NewAppInstance has to come first.
    _ApplicationAddMenuHandlers();
    // The exit status stays 0 if an error escapes before Run returns.
    code = App()->Run();
  });
  return code;
}

int ProcessEntry(int argc, char** argv) {
  // Declared first, so it is destroyed last, after the device watch and the cleanup below.
  fw::Framework framework(argc, argv);
  sys::DeviceEventWatch deviceEvents;
  Local_ModuleInitialisers();
  const int code = Main();
  Local_ModuleFinalisers();
  sys::RemoveTemporaryFolder();
  return code;
}
