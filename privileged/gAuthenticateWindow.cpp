/*
 * Asks for the administrator password in a modal dialog and tests it by running sudo in a bash
 * shell of its own. OK puts the typed text in the shared gRootPass and sends a test command; from
 * there the shell's output drives the dialog. The unfinished tail is checked for the nonce prompt,
 * which gets the password, while finished lines decide between acceptance, another try and
 * quitting. The flag answerPending_ limits each OK to one answer.
 */
#include "privileged/gAuthenticateWindow.h"

#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/graphics.h"
#include "framework/picture.h"
#include "framework/resources.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "privileged/PreferencesModule.h"
#include "privileged/PrivilegedServices.h"
#include "privileged/SudoPrompt.h"
#include "system/mbs_kit.h"

namespace g = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;
using PrivilegedServices::Log;

namespace {
constexpr const char* kPlusLine = "_+++++++++++++++++++++++";
constexpr const char* kDashLine = "---------------------------------";
}  // namespace

void gAuthenticateWindow_ShellClass1::Event_DataAvailable() {
  if (ownerWindow) ownerWindow->ShellClass1_DataAvailable();
}

void gAuthenticateWindow_ShellClass1::Event_Completed() {
  if (ownerWindow) ownerWindow->ShellClass1_Completed();
}

gAuthenticateWindow::gAuthenticateWindow() = default;

gAuthenticateWindow::~gAuthenticateWindow() {
  // The shell's events reach the window through this pointer; cutting it keeps a late event from
  // calling into a destroyed window.
  if (ShellClass1) ShellClass1->_SetWindow(nullptr);
}

void gAuthenticateWindow::Layout() {
  Title(L::kCaption_Authenticate());
  SetSize(430, 220);
  MinWidth(64);
  MinHeight(64);
  MaxWidth(32000);
  MaxHeight(32000);
  Frame(fw::Frame::MovableModal);
  Placement(fw::Placement::Default);
  CloseButton(true);
  Resizeable(true);
  MinimizeButton(true);
  MaximizeButton(true);
  MenuBarVisible(true);
  HasBackColor(false);
  Visible(true);
}

void gAuthenticateWindow::CreateControls() {
  _CreateControls0();
}

void gAuthenticateWindow::_CreateControls0() {
  auto font = [](fw::RectControl& c) {
    c.TextFont("System");
    c.TextSize(12);
    c.Bold(false);
    c.Italic(false);
    c.Underline(false);
    c.SetLocks(false, false, false, false);
  };
  Canvas1 = Add<gAuthenticateWindow_Canvas1>("Canvas1");
  Canvas1->SetBounds(20, 20, 64, 64);
  Canvas1->SetLocks(false, false, false, false);
  Canvas1->EraseBackground(true);
  Canvas1->AcceptFocus(false);
  Canvas1->AcceptTabs(false);
  Canvas1->onPaint = [this](fw::Canvas&, fw::Graphics& g) { Canvas1_Paint(g); };

  EditField1 = Add<gAuthenticateWindow_EditField1>("EditField1");
  EditField1->SetBounds(167, 109, 240, 25);
  font(*EditField1);
  EditField1->ReadOnly(true);
  EditField1->MultiLine(false);
  EditField1->Border(true);
  EditField1->Password(false);
  EditField1->LimitText(0);

  EditField2 = Add<gAuthenticateWindow_EditField2>("EditField2");
  EditField2->SetBounds(167, 141, 240, 25);
  font(*EditField2);
  EditField2->ReadOnly(false);
  EditField2->MultiLine(false);
  EditField2->Border(true);
  EditField2->Password(true);
  EditField2->LimitText(0);

  StaticText2 = Add<gAuthenticateWindow_StaticText2>("StaticText2");
  StaticText2->SetBounds(5, 110, 156, 20);
  font(*StaticText2);
  StaticText2->Multiline(false);
  StaticText2->TextAlign(fw::StaticText::AlignRight);
  StaticText2->Text(L::kCaption_UserName());

  StaticText3 = Add<gAuthenticateWindow_StaticText3>("StaticText3");
  StaticText3->SetBounds(5, 142, 156, 20);
  font(*StaticText3);
  StaticText3->Multiline(false);
  StaticText3->TextAlign(fw::StaticText::AlignRight);
  StaticText3->Text(L::kCaption_Password());

  PushButton1 = Add<gAuthenticateWindow_PushButton1>("PushButton1");
  PushButton1->SetBounds(305, 175, 100, 30);
  font(*PushButton1);
  PushButton1->Caption(L::kCaption_OK());
  PushButton1->Default(true);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  PushButton2 = Add<gAuthenticateWindow_PushButton2>("PushButton2");
  PushButton2->SetBounds(167, 175, 100, 30);
  font(*PushButton2);
  PushButton2->Caption(L::kCaption_Cancel());
  PushButton2->Cancel(true);
  PushButton2->onAction = [this](fw::PushButton&) { PushButton2_Action(); };

  ShellClass1 = std::make_unique<gAuthenticateWindow_ShellClass1>();
  ShellClass1->_SetWindow(this);
  ShellClass1->SetMode(0);
  // Both values are fetched through callbacks because the buffer changes with each chunk and
  // StartShell replaces the nonce.
  foreign_ = std::make_unique<ForeignPrompt>(
      *ShellClass1, [this] { return buffer; }, [this] { return nonce_; });
  // The test stops there: the field is emptied and the buttons come back.
  foreign_->Found = [this](const std::string& printed) {
    if (!IsOpen()) return;
    Rejected();
    PrivilegedServices::Global_Dialog(ForeignPrompt::Message(printed));
  };

  StaticText1 = Add<gAuthenticateWindow_StaticText1>("StaticText1");
  StaticText1->SetBounds(101, 20, 306, 77);
  font(*StaticText1);
  StaticText1->Bold(true);
  StaticText1->Multiline(true);
  StaticText1->TextAlign(fw::StaticText::AlignLeft);
  StaticText1->Text("");

  Timer1 = Add<gAuthenticateWindow_Timer1>("Timer1");
  Timer1->Period(100);
  Timer1->Mode(0);
  Timer1->onAction = [this](fw::Timer&) { Timer1_Action(); };
}

void gAuthenticateWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return _FileClose_Action(); });
}

void gAuthenticateWindow::Event_Open() {
  g::gAuthenticating = true;
  Log("Authenticate window opened");
}

void gAuthenticateWindow::Event_Close() {
  g::gAuthenticating = false;
  if (foreign_) foreign_->Disarm();
  if (ShellClass1) ShellClass1->Close();
}

void gAuthenticateWindow::Constructor() {
  CompleteConstruction();
  StaticText1->Text(fw::ReplaceAll(L::kText_RequiresPassphrase(), "#kApplication_Name",
                                   PrivilegedServices::kApplication_Name()));
  EditField1->Text(sys::UsernameMBS());
  EditField2->SetFocus();
  StartShell();
  if (OpenedHook) OpenedHook(*this);
  // The hook may already have closed the window, in which case it must not be shown.
  if (IsOpen()) ShowModal();
}

// Also runs again when bash ends before a password was accepted. Each shell gets a fresh nonce and
// an empty buffer, so neither a prompt nor half a line from the previous shell can count in the
// new one.
void gAuthenticateWindow::StartShell() {
  buffer.clear();
  nonce_ = SudoPrompt::NewNonce();
  ShellClass1->SetMode(2);
  ShellClass1->Execute("bash");
  // With an empty PS1, bash puts no prompt of its own in front of the output, which HandleLine
  // matches mostly by how a line begins.
  ShellClass1->WriteCommandLine("export PS1=\"\"");
  ShellClass1->WriteCommandLine(SudoPrompt::ExportLine(nonce_));
}

void gAuthenticateWindow::SetButtons(bool enabled) {
  PushButton1->Enabled(enabled);
  PushButton2->Enabled(enabled);
}

// Joins the icon and its separate mask in one 32-bit picture, then scales that to the canvas. A
// missing icon leaves the canvas unpainted; a missing mask only skips the masking step.
void gAuthenticateWindow::Canvas1_Paint(fw::Graphics& gr) {
  auto& res = fw::ResourceFile::Shared();
  auto icon = res.GetPicture(173);
  if (!icon) return;
  auto mask = res.GetPicture(170);
  fw::Picture combined(icon->Width(), icon->Height(), 32);
  combined.GetGraphics().DrawPicture(*icon, 0, 0);
  if (mask) combined.Mask().GetGraphics().DrawPicture(*mask, 0, 0);
  gr.DrawPicture(combined, 0, 0, Canvas1->Width(), Canvas1->Height(), 0, 0, icon->Width(),
                 icon->Height());
}

void gAuthenticateWindow::PushButton1_Action() {
  g::gRootPass = EditField2->Text();
  // Output from before this OK is thrown away, so an old RETRY or prompt is not taken as the
  // result of the new test.
  ShellClass1->ReadAll();
  buffer.clear();
  answerPending_ = true;
  // A ticket still valid from an earlier sudo would accept any text.
  const std::string end = g::gSudo.empty() ? std::string() : "sudo -k;";
  // With "sudo " in gSudo the line sent is "sudo -k;sudo echo AUTHENTICATED;echo RETRY". The last
  // echo does not depend on sudo's success, so RETRY arriving without AUTHENTICATED before it
  // means failure.
  ShellClass1->WriteCommandLine(end + g::gSudo + "echo AUTHENTICATED;echo RETRY");
  // Both buttons stay off during the test, so a second OK cannot overlap it; Rejected or
  // ShellClass1_Completed turns them on again.
  SetButtons(false);
  if (foreign_) foreign_->Arm();
}

// Cancel gives up the whole application, not just this dialog.
void gAuthenticateWindow::PushButton2_Action() {
  result = false;
  g::gDoQuit = true;
  PrivilegedServices::QuitApplication();
}

void gAuthenticateWindow::Rejected() {
  if (foreign_) foreign_->Disarm();
  answerPending_ = false;
  // Global_WritePrefs works from the current values, so the refused password has to be replaced
  // before that call.
  g::gRootPass = "NoPassWordSupplied";
  PreferencesModule::Global_WritePrefs();
  // Ctrl-C ends a sudo still waiting for another attempt; otherwise it could read the next line as
  // a password.
  ShellClass1->Write("\x03");
  ShellClass1->WriteCommandLine("sudo -k");
  EditField2->Text("");
  SetButtons(true);
}

void gAuthenticateWindow::HandleLine(const std::string& line) {
  // RETRY also follows a successful test, so it counts as a refusal only while result is unset. It
  // must begin the line, because an echo of the test command would contain the same word further
  // along.
  if (fw::Contains(line, "Sorry, try again.") || (fw::BeginsWith(line, "RETRY") && !result)) {
    Rejected();
  } else if (fw::BeginsWith(line, "AUTHENTICATED") || fw::EndsWith(line, "$ AUTHENTICATED")) {
    if (result) return;
    if (foreign_) foreign_->Disarm();
    Log("IT WAS AUTHENTICATED");
    answerPending_ = false;
    ShellClass1->Write("\x03");
    ShellClass1->WriteCommandLine("sudo -k");
    // Here gRootPass still holds the accepted text, unlike in Rejected, which replaces it before
    // writing.
    PreferencesModule::Global_WritePrefs();
    result = true;
    // The window is closed later by the timer, not here, where the caller is still working through
    // the shell's lines.
    Timer1->Mode(1);
  } else if (fw::Contains(line, "is not in the sudoers file")) {
    // Another password would not help this account, so there is no retry: the shell is closed and
    // the password dropped before the message appears.
    ShellClass1->Close();
    g::gRootPass = g::kNoPassword;
    g::gDoQuit = true;
    PrivilegedServices::Global_Dialog(PrivilegedServices::kNoSudoRights);
    PrivilegedServices::QuitApplication();
  }
}

void gAuthenticateWindow::ShellClass1_DataAvailable() {
  if (!IsOpen() || !ShellClass1) return;
  const std::string chunk = ShellClass1->ReadAll();
  Log(kPlusLine);
  Log(chunk);
  Log(kPlusLine);
  buffer += chunk;
  // Chunks can break anywhere, so only text up to a CR is handled and the rest waits. For
  // "one\r\ntwo\r" the first line is "one"; the second is taken as "\ntwo" and loses its leading
  // LF.
  for (auto cr = buffer.find('\r'); cr != std::string::npos; cr = buffer.find('\r')) {
    std::string line = buffer.substr(0, cr);
    buffer.erase(0, cr + 1);
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    if (foreign_ && foreign_->Armed()) foreign_->NoteLine(line);
    HandleLine(line);
    // Handling a line can end with the window closed, and the remaining output is then left alone.
    if (!IsOpen()) return;
    fw::YieldToScheduler();
  }
  // sudo's prompt never ends in a line end: it is the unfinished tail. Each
  // OK answers one prompt, and never with the sentinel.
  if (SudoPrompt::IsPrompt(buffer, nonce_)) {
    // Emptied before answering, so the same prompt is not recognised again when the next chunk
    // arrives.
    buffer.clear();
    if (foreign_) foreign_->OurPrompt();
    if (answerPending_ && !g::Global_IsNoPassword(g::gRootPass)) {
      // After a wrong password sudo prompts again; with the flag already cleared, that second
      // prompt gets Ctrl-C instead of the same password.
      answerPending_ = false;
      Log(kDashLine);
      ShellClass1->WriteAnswerLine(g::gRootPass.View());
      Log(kDashLine);
    } else {
      // Nothing to answer with: end this sudo (the rejection already reset
      // the dialog).
      ShellClass1->Write("\x03");
    }
  }
}

void gAuthenticateWindow::ShellClass1_Completed() {
  if (!IsOpen() || result) return;
  ShellClass1->ReadAll();
  SetButtons(true);
  EditField2->Text("");
  // A new bash is needed here, or the next OK would have no shell to write its test to.
  if (!ShellClass1->IsRunning()) StartShell();
}

// The timer is started only on acceptance, so result is already true when the window closes this
// way.
void gAuthenticateWindow::Timer1_Action() {
  Close();
}

// Unlike Cancel, closing from the menu leaves result and gDoQuit as they are.
bool gAuthenticateWindow::_FileClose_Action() {
  Close();
  return false;
}
