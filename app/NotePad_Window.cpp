/*
 * Lays out a 300 by 300 window that the user can close or minimise but not resize or maximise;
 * Constructor ignores both its arguments and adds no content.
 */
#include "app/NotePad_Window.h"

#include "app/MenuBar1.h"
#include "foundation/gBrambletideLanguageStrings.h"

void NotePad_Window::Layout() {
  Title(gBrambletideLanguageStrings::kCaption_NotePad());
  MenuBar(MenuBar1());
  SetSize(300, 300);
  MinWidth(64);
  MinHeight(64);
  MaxWidth(32000);
  MaxHeight(32000);
  Frame(fw::Frame::Document);
  Placement(fw::Placement::Default);
  Visible(true);
  Resizeable(false);
  CloseButton(true);
  MinimizeButton(true);
  MaximizeButton(false);
}

void NotePad_Window::Constructor(std::int32_t, const fw::Text&) {}
