// Opens the format window as the account it is started under, against the
// real sudo, and reports its built-in listing on stdout, one event per line.
// The account's password is read from <workdir>/secret.
//
//   formats_sudo_driver <workdir>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "formats/DriveRetroveFormatsWindow.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "framework/listbox.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "support/sudo_account.h"
#include "support/sudo_driver_support.h"
#include "support/sudo_strings.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;
using namespace sudodriver;

namespace {

std::string scanner;  // the staged Resources folder's Carvelight

// Real user IDs of the running scanners started from the Resources folder.
std::vector<std::string> ScannerUids() {
  std::vector<std::string> uids;
  for (const auto& proc : sudotest::ProcessFolders()) {
    const std::string cmd = sudotest::ReadProcFile(proc / "cmdline");
    if (cmd.find(scanner + '\0') == std::string::npos) continue;
    if (cmd.rfind("sudo", 0) == 0) continue;  // sudo itself
    const std::string status = sudotest::ReadProcFile(proc / "status");
    const auto at = status.find("Uid:");
    if (at == std::string::npos) continue;
    uids.push_back(status.substr(at + 5, status.find('\t', at + 5) - at - 5));
  }
  return uids;
}

}  // namespace

int main(int argc, char** argv) {
  const DriverStart start(argc, argv, 1);
  if (!start.ok()) return 2;
  const std::string& secret = start.secret();
  const std::string resources = StagedResources().string();
  scanner = resources + "/Carvelight";
  start.UseWorkFolders(resources);
  testsupport::UseSudoStrings();
  g::gRootPass = secret;
  ShellModule::gCLIPath = resources + "/";
  g::gCLIRoot = ShellModule::Global_ShellPath(ShellModule::gCLIPath);
  DriveRetroveFunctions::gPrefs_RetroveFilter = "11111";

  auto w = fw::New<DriveRetroveFormatsWindow>();
  std::string uid;
  const bool listed = Wait(
      [&] {
        for (const auto& u : ScannerUids()) uid = u;
        return w->ListBox2->ListCount() > 0 && !w->gAuthenticatedShell4->IsRunning();
      },
      90);
  Say(std::string("LISTED ") + (listed ? "1" : "0"));
  Say("SCANNER_UID " + uid);
  for (int i = 0; i < w->ListBox2->ListCount(); ++i) Say("ROW " + w->ListBox2->Cell(i, 0));
  const bool gone = Wait([] { return ScannerUids().empty(); }, 60);
  Say(std::string("SCANNER_GONE ") + (gone ? "1" : "0"));
  w->Close();
  Say("CHOSEN " + std::to_string(DriveRetroveFunctions::retroveformats.size()));
  return listed ? 0 : 1;
}
