// Runs one scenario of the privileged queue against the real sudo, as the
// account it is started under, and reports what happened on stdout, one
// event per line. The account's password is read from <workdir>/secret.
//
//   privileged_sudo_driver right|wrong|typedwrong|nosudoers|kill <workdir>
#include <stdlib.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/SharedGlobals.h"
#include "framework/application.h"
#include "framework/cooperative.h"
#include "privileged/ForeignPrompt.h"
#include "privileged/gAuthenticateWindow.h"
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

// The dialog is answered with a wrong password first, then, once it has
// emptied its field and given back its buttons, with the right one.
void AnswerWrongThenRight() {
  gAuthenticateWindow::OpenedHook = [](gAuthenticateWindow& w) {
    Say("DIALOG");
    std::weak_ptr<fw::Window> open = w.shared_from_this();
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, open, dialog = &w, typed = 0]() mutable {
      if (open.expired() || !dialog->IsOpen()) {
        timer->deleteLater();
        timer->stop();
        return;
      }
      if (!dialog->PushButton1->Enabled() || !dialog->EditField2->Text().empty()) return;
      if (typed == 2) {
        // Asked once more than the test expects: end the dialog, so that the
        // run fails with its output instead of waiting for an answer.
        Say("ASKED A THIRD TIME");
        ++typed;
        dialog->PushButton2->Push();
        return;
      }
      if (typed > 2) return;
      if (typed == 1) Say("ASKED AGAIN");
      dialog->EditField2->Text(typed++ == 0 ? "wrong-" + secret : secret);
      dialog->PushButton1->Push();
    });
    timer->start(100);
  };
}

}  // namespace

int main(int argc, char** argv) {
  const DriverStart start(argc, argv, 2);
  if (!start.ok()) return 2;
  const std::string scenario = start.Arg(1);
  secret = start.secret();
  start.UseWorkFolders(StagedResources());
  testsupport::UseSudoStrings();
  g::gRootPass = scenario == "wrong" ? "wrong-" + secret : secret;
  if (scenario == "typedwrong") g::gRootPass = g::kNoPassword;
  // sudo checking a wrong password is quiet for a while: a short watch
  // would take that for a foreign question if it counted.
  if (scenario == "wrong" || scenario == "typedwrong")
    ForeignPrompt::Quiet = std::chrono::milliseconds(300);

  bool quit = false;
  SayMessagesAndQuit(quit);
  AnswerPasswordDialog(secret);
  if (scenario == "typedwrong") AnswerWrongThenRight();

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
  if (scenario == "right" || scenario == "wrong" || scenario == "typedwrong") {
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
