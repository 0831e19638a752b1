#pragma once
// Helpers of the driver programs the sudo tests run as a throw-away account:
// events on stdout, waiting on the event loop, the password handed over in
// <workdir>/secret, and disk images attached as drives.

#include <filesystem>
#include <functional>
#include <string>

#include "framework/application.h"
#include "support/test_files.h"

namespace sudodriver {

namespace fs = std::filesystem;

using testfiles::ReadFile;

// The start of a driver's main: the offscreen platform, the work folder (the
// last of `args` arguments) and its password, and the framework, made in
// that order. A driver of the installed tools (Kind::InstalledTools) also
// gets <work>/run as its runtime folder and SetUpInstalledToolRun.
class DriverStart {
 public:
  enum class Kind { Plain, InstalledTools };
  DriverStart(int& argc, char** argv, int args, Kind kind = Kind::Plain);

  // Whether the arguments are there; a driver without them ends with 2.
  bool ok() const { return ok_; }
  // Argument `i` (1 is the first).
  std::string Arg(int i) const { return ok_ ? argv_[i] : ""; }
  const fs::path& work() const { return work_; }
  const std::string& secret() const { return secret_; }

  // The locations below <work>/home, `resources` as the Resources folder
  // and the log <work>/log.txt.
  void UseWorkFolders(const fs::path& resources) const;

 private:
  static bool Prepare(const fs::path& work, Kind kind);

  char** argv_;
  bool ok_;
  fs::path work_;
  std::string secret_;
  bool prepared_;
  fw::Framework framework_;
};
// One event a line on stdout, flushed at once.
void Say(const std::string& event);
// Runs the event loop until done() or `seconds` have passed; done()'s last answer.
bool Wait(const std::function<bool()>& done, int seconds);
// <work>/secret without its line end.
std::string ReadSecret(const fs::path& work);
// The Resources folder of the bundle the driver was staged in
// (sudotest::StagedBundle): Contents/Resources beside Contents/MacOS.
fs::path StagedResources();

// Says "MESSAGE <text>" for each message of the privileged services, and
// "QUIT" when they quit, which sets `quit` and closes the front window.
void SayMessagesAndQuit(bool& quit);
// Says "DIALOG" when the password dialog opens and answers it as the user
// would, 300 ms later: `password`, then OK.
void AnswerPasswordDialog(const std::string& password);

// Every folder dialog picks `folder`; what is opened afterwards (the
// output folder) is kept in `opened`.
void ChooseOutputFolder(const fs::path& folder, std::string& opened);

// For a driver of the tools installed below <work>/home: the work folders
// with <work>/Resources, no boot disc, the separators and sudo strings, the
// password of <work>/secret and the artwork of <work>/artwork; then says
// "SUDO [<sudo>] ROOT [<tool root>]".
void SetUpInstalledToolRun(const DriverStart& start);

// Attaches the image to the device map and adds its record (size, block
// size 512, the title when given) to the drive list, which is made when
// there is none; "" after saying "ATTACH <error>".
std::string AttachAsDrive(const fs::path& image, const std::string& title = "");

}  // namespace sudodriver
