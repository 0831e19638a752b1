// Pictures of the application's real windows for the user guide, drawn
// offscreen at build time over a made-up disk.
// Usage: glm_helpshots OUTPUT_FOLDER
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MenuBar1.h"
#include "devices/gDriveFunctions.h"
#include "devices/gDriveTypeValueClass.h"
#include "directrecovery/DriveRetroveUndeleteWindow.h"
#include "foundation/AppResources.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gTypeValueArray.h"
#include "framework/application.h"
#include "framework/editfield.h"
#include "framework/listbox.h"
#include "framework/popupmenu.h"
#include "framework/window.h"
#include "mainwindow/Window1.h"
#include "privileged/gAuthenticateWindow.h"
#include "scan/DriveRetroveProgressWindow.h"
#include "scan/DriveRetroveWindow.h"
#include "system/locations.h"

namespace {

// Starts the real application without a user, builds each window with invented data inside the
// application's open event, and grabs it into a PNG. Every picture passes through one save
// routine, which counts failures, and that count decides the exit code. Windows are built, filled,
// saved and closed in turn; the modal password dialog is instead caught by a timer set beforehand.
QString folder;
int failures = 0;

void Save(const std::shared_ptr<fw::Window>& w, const char* name) {
  // A missing window or widget counts as a failure just like an unwritable file, so the remaining
  // pictures are still attempted.
  QWidget* t = w ? w->TopWidget() : nullptr;
  if (!t || !t->grab().save(folder + "/" + name + ".png")) {
    std::fprintf(stderr, "glm_helpshots: could not draw %s\n", name);
    ++failures;
  }
}

void AddDisk(const char* name, const char* title) {
  auto record = std::make_shared<gDriveTypeValueClass>(name);
  // 8004304896 bytes is 15633408 blocks of 512, shown in the menu rows as 8.00 GB.
  record->SetProperty("Size", "8004304896");
  record->SetProperty("Preferred Block Size", "512");
  record->SetProperty("Drive Title", title);
  gDriveFunctions::gDrives->AddItem(record);
}

class ShotsApp : public fw::Application {
 public:
  void Event_Open() override {
    // The list must exist before AddDisk, which dereferences it.
    gDriveFunctions::gDrives = std::make_shared<gTypeValueArray>();
    AddDisk("disk2", "Camera Card");

    // The main window with its three device menus filled.
    auto main = fw::Instance<Window1>();
    const char* rows[] = {"CARD (disk2s1) 8.00 GB", "disk2 Camera Card 8.00 GB",
                          "disk2s1 CARD 8.00 GB"};
    for (int i = 0; i < 3; ++i) {
      main->PopupMenu1[i]->AddRow(rows[i]);
      main->PopupMenu1[i]->ListIndex(0);
    }
    main->UpdateData();
    main->Show();
    Save(main, "main");

    // The scan window of Expert mode with found files, JPEG opened.
    auto scan = fw::New<DriveRetroveWindow>("disk2");
    const char* kinds[][2] = {{"jpg", "JPEG"}, {"png", "PNG"}, {"pdf", "PDF"},
                              {"mp3", "MP3"},  {"mov", "MOV"}, {"zip", "ZIP"}};
    for (int i = 0; i < 240; ++i) {
      // Even i takes JPEG; odd i leaves remainder 1, 3 or 5, giving PNG, MP3 or ZIP. The 240 calls
      // thus make 120 JPEG and 40 of each other kind.
      const auto& k = kinds[i % 2 == 0 ? 0 : i % 6];
      scan->Process_FoundFile(k[0], k[1], 65536.0 * i, 250000.0 + 4099 * i, "/dev/rdisk2");
    }
    // The list is touched only while the window is open, but Save runs regardless so that a failed
    // window is counted.
    if (scan->IsOpen()) {
      scan->ListBox1->Expanded(0, true);
      scan->ListBox1->Expanded(1, true);
    }
    Save(scan, "scan");
    if (scan->IsOpen()) scan->CloseNow();

    // Undelete and Retrove: the category strip with Photos chosen, and the
    // progress window of a run.
    auto direct = fw::New<DriveRetroveUndeleteWindow>("disk2", "Retrove");
    if (direct->IsOpen()) {
      direct->ListBox1_CellClick(0, 2, 0, 0);
      direct->devsize = 8004304896;
    }
    Save(direct, "direct");
    if (direct->IsOpen()) {
      direct->Progress_Open();
      if (auto p = direct->myprogress) {
        p->SetStatus("Processing");
        // 2.5 of 8.0 billion bytes is about 31 percent, which matches the progress value set
        // below.
        p->SetByteCount(2500000000);
        p->SetFileCount(1234);
        p->SetProgressMaximum(100);
        p->SetProgressValue(31);
        Save(p, "progress");
      }
      direct->CloseNow();
    }

    // The password dialog, drawn from inside its modal loop.
    QTimer::singleShot(200, [] {
      for (const auto& w : fw::Windows())
        if (auto d = std::dynamic_pointer_cast<gAuthenticateWindow>(w)) {
          d->EditField1->Text("alex");  // not the account that built the guide
          Save(d, "password");
          d->CloseNow();
        }
    });
    fw::New<gAuthenticateWindow>();
    gBrambletideGlobals1::gDoQuit = true;  // no quit question
    fw::Quit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glm_helpshots OUTPUT_FOLDER\n");
    return 2;
  }
  fw::Framework framework(argc, argv);
  folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // Resources, artwork and separators are set up before Run, since the open event builds windows
  // straight away.
  sys::SetResourcesFolder(GLM_RESOURCES_DIR);
  AppResources::RegisterArtwork(std::filesystem::path(GLM_RESOURCES_DIR) / "Artwork");
  gBrambletideGlobals1::Global_SetSeparators();
  gBrambletideGlobals1::gApplication_IsFront = false;  // no device polling
  ShotsApp app;
  app.MenuBar(MenuBar1());
  app.Run();
  // The main window is still open here; the open event closes only the others.
  for (const auto& w : fw::Windows()) w->CloseNow();
  return failures == 0 ? 0 : 1;
}
