#pragma once
// The administrator password dialog. It tests the typed password with sudo
// in a bash of its own and closes only once sudo has accepted it; the
// accepted password is left in gRootPass and the preferences are rewritten.
// Creating one (fw::New<gAuthenticateWindow>()) shows it modally and returns
// when it has closed.

#include <functional>
#include <memory>
#include <string>

#include "framework/canvas.h"
#include "framework/editfield.h"
#include "framework/pushbutton.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "framework/window.h"
#include "privileged/ForeignPrompt.h"
#include "system/shell.h"

class gAuthenticateWindow;

class gAuthenticateWindow_Canvas1 : public fw::Canvas {};
class gAuthenticateWindow_EditField1 : public fw::EditField {};
class gAuthenticateWindow_EditField2 : public fw::EditField {};
class gAuthenticateWindow_StaticText1 : public fw::StaticText {};
class gAuthenticateWindow_StaticText2 : public fw::StaticText {};
class gAuthenticateWindow_StaticText3 : public fw::StaticText {};
class gAuthenticateWindow_PushButton1 : public fw::PushButton {};
class gAuthenticateWindow_PushButton2 : public fw::PushButton {};
class gAuthenticateWindow_Timer1 : public fw::Timer {};

// The dialog's shell: not a screen control, so it carries its window and
// index itself.
class gAuthenticateWindow_ShellClass1 : public sys::Shell {
 public:
  gAuthenticateWindow* Window() const { return ownerWindow; }
  void _SetWindow(gAuthenticateWindow* w) { ownerWindow = w; }
  int _Index() const { return Index; }
  void _SetIndex(int i) { Index = i; }
  void Constructor() {}
  int Index = -1;

 protected:
  void Event_DataAvailable() override;
  void Event_Completed() override;

 private:
  gAuthenticateWindow* ownerWindow = nullptr;  // the window owns the shell
};

class gAuthenticateWindow : public fw::Window {
 public:
  gAuthenticateWindow();
  ~gAuthenticateWindow() override;

  bool result = false;
  std::string buffer;  // output not yet ended by a CR

  void Layout() override;
  void CreateControls() override;
  void _CreateControls0();
  void Canvas1_Paint(fw::Graphics& g);
  void PushButton1_Action();
  void PushButton2_Action();
  void ShellClass1_Completed();
  void ShellClass1_DataAvailable();
  void Timer1_Action();
  void AddMenuHandlers() override;
  void Event_Open() override;
  void Event_Close() override;
  bool _FileClose_Action();
  void Constructor();

  std::shared_ptr<gAuthenticateWindow_Canvas1> Canvas1;
  std::shared_ptr<gAuthenticateWindow_EditField1> EditField1;
  std::shared_ptr<gAuthenticateWindow_EditField2> EditField2;
  std::shared_ptr<gAuthenticateWindow_StaticText2> StaticText2;
  std::shared_ptr<gAuthenticateWindow_StaticText3> StaticText3;
  std::shared_ptr<gAuthenticateWindow_PushButton1> PushButton1;
  std::shared_ptr<gAuthenticateWindow_PushButton2> PushButton2;
  std::unique_ptr<gAuthenticateWindow_ShellClass1> ShellClass1;
  std::shared_ptr<gAuthenticateWindow_StaticText1> StaticText1;
  std::shared_ptr<gAuthenticateWindow_Timer1> Timer1;

  // Called after construction, before the modal loop (tests answer the
  // dialog from here, as a user would).
  static inline std::function<void(gAuthenticateWindow&)> OpenedHook;

 private:
  void StartShell();
  void HandleLine(const std::string& line);
  void Rejected();
  void SetButtons(bool enabled);

  std::string nonce_;
  bool answerPending_ = false;              // OK pressed, its prompt not answered yet
  std::unique_ptr<ForeignPrompt> foreign_;  // sudo asking what we cannot answer
};
