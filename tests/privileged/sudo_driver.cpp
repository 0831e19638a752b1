// Runs one scenario of the privileged queue against the real sudo, as the
// account it is started under, and reports what happened on stdout, one
// event per line. The account's password is read from <workdir>/secret.
//
//   privileged_sudo_driver right|wrong|nosudoers|kill <workdir>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "privileged/gAuthenticatedShell.h"
#include "support/sudo_account.h"
#include "support/sudo_driver_support.h"
#include "system/FolderItem.h"
#include "system/locations.h"

namespace fs = std::filesystem;
namespace g = gBrambletideGlobals1;
using namespace sudodriver;

namespace {

std::string secret;
bool leaked = false;

// Whether any command line of a running process holds the secret.
void ScanCommandLines() {
  if (sudotest::AnyCommandLineHolds(secret)) leaked = true;
}

bool ProcessRuns(const std::string& cmdline) {
  for (const auto& proc : sudotest::ProcessFolders())
    if (sudotest::ReadProcFile(proc / "cmdline") == cmdline) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string scenario = argv[1];
  const fs::path work = argv[2];
  secret = ReadSecret(work);

  fw::Framework framework(argc, argv);
  sys::SetLocationsRoot((work / "home").string());
  sys::SetResourcesFolder(StagedResources().string());
  g::logfilestream = sys::GetFolderItem((work / "log.txt").string(), sys::PathMode::Native);
  g::gSudo = "sudo ";
  g::gSudoKill = " ; sudo -k ; exit";
  g::gRootPass = scenario == "wrong" ? "wrong-" + secret : secret;

  bool quit = false;
  SayMessagesAndQuit(quit);
  AnswerPasswordDialog(secret);

  gAuthenticatedShell q;
  bool alldone = false;
  int done = 0;
  q.GotLine = [&](gAuthenticatedShell&, const sys::ElfData& line) {
    Say("LINE " + line.String());
    if (line.String() == "ALLDONE") alldone = true;
    ScanCommandLines();
  };
  q.Done = [&](gAuthenticatedShell&) { ++done; };
  q.ReadyToStart = [](gAuthenticatedShell&) { Say("READY"); };

  int rc = 0;
  if (scenario == "right" || scenario == "wrong") {
    q.commandslist = {"sudo id -u", "sudo echo second", "echo third"};
    q.Initialise();
    if (!Wait([&] { return alldone; }, 60)) rc = 1;
  } else if (scenario == "nosudoers") {
    q.Initialise();
    if (!Wait([&] { return quit; }, 60)) rc = 1;
    Say(std::string("FAILED ") + (q.failed ? "1" : "0") + " DOQUIT " + (g::gDoQuit ? "1" : "0"));
  } else if (scenario == "kill") {
    // A duration of this run's own, so that other programs' sleeps on the
    // machine are not taken for it.
    const std::string seconds = "100." + std::to_string(getpid());
    const std::string sleeper = std::string("sleep") + '\0' + seconds + '\0';
    q.commandslist = {"sudo sleep " + seconds};
    q.Initialise();
    if (!Wait([&] { return ProcessRuns(sleeper); }, 60)) rc = 1;
    ScanCommandLines();
    q.KillYourself();
    Say("DONE " + std::to_string(done) + " RUNNING " + (q.IsRunning() ? "1" : "0"));
    Say(std::string("SLEEP_GONE ") + (Wait([&] { return !ProcessRuns(sleeper); }, 60) ? "1" : "0"));
    Wait([] { return false; }, 1);
    Say("DONE_AFTER " + std::to_string(done));
  }
  ScanCommandLines();
  Say(std::string("LEAKED ") + (leaked ? "1" : "0"));
  if (q.IsRunning()) q.KillYourself();
  Say("RC " + std::to_string(rc));
  return rc;
}
