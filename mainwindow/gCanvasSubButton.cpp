/*
 * Forwards a click to the linked picture button and shows the hand cursor while the mouse is over
 * it; without a live link, clicks do nothing.
 */
#include "mainwindow/gCanvasSubButton.h"

#include "foundation/AppResources.h"
#include "framework/errors.h"
#include "mainwindow/gCanvasButton.h"

gCanvasSubButton::~gCanvasSubButton() = default;

void gCanvasSubButton::Event_Action() {
  fw::CatchAll([&] {
    if (auto b = canvasbutton.lock()) b->DoAction();
  });
}

void gCanvasSubButton::Event_MouseEnter() {
  fw::CatchAll([&] { MouseCursor(AppResources::Hand()); });
}

void gCanvasSubButton::Event_MouseExit() {
  MouseCursor(nullptr);
}
