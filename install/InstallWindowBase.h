#pragma once
// What the install and uninstall windows share: the controls both lay out
// alike, the painting of the logo and the footer, the start button with its
// keys, File > Close, and the privileged shell that runs their root lines.
// A window sets its own settings after LayoutCommon, creates the controls in
// its own order with the Add helpers, and runs its procedure in Start.

#include <memory>
#include <string>

#include "framework/canvas.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/window.h"
#include "privileged/gAuthenticatedShell.h"

class InstallWindowBase : public fw::Window {
 public:
  ~InstallWindowBase() override;

  void AddMenuHandlers() override;

  void Canvas1_Paint(fw::Graphics& g);
  void Canvas2_Paint(fw::Graphics& g);
  virtual void gAuthenticatedShell1_Done() = 0;
  void PushButton1_Action();
  // Return or Enter starts the procedure while the button is enabled,
  // Escape quits, "?" shows the help. Always false (the key goes on).
  bool Event_KeyDown(const std::string& key) override;
  bool _FileClose_Action();

  std::shared_ptr<fw::Rectangle> Rectangle1;
  std::shared_ptr<fw::Canvas> Canvas1;
  std::unique_ptr<gAuthenticatedShell> gAuthenticatedShell1;
  std::shared_ptr<fw::ProgressBar> ProgressBar1;
  std::shared_ptr<fw::PushButton> PushButton1;
  std::shared_ptr<fw::Canvas> Canvas2;
  std::shared_ptr<fw::StaticText> StaticText1;

 protected:
  // The window's procedure (Install or Uninstall), after the progress bar
  // has turned indeterminate.
  virtual void Start() = 0;

  // The title and what both windows set alike: 480 x 308, textured,
  // centred on the parent, grey, not resizable, no zoom box, a menu bar.
  void LayoutCommon(const fw::Text& title);

  // The controls, each added when called: the white strip behind the
  // button, the logo, the shell (ends bash when done; Done connected), the
  // progress bar (0 of 100), the centred blurb, the footer and the default
  // start button.
  void AddButtonStrip();
  void AddLogoCanvas();
  void AddShell();
  void AddProgressBar();
  void AddBlurb(const fw::Text& text);
  void AddFooterCanvas();
  void AddStartButton(const fw::Text& caption);
};
