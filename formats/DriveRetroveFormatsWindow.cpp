#include "formats/DriveRetroveFormatsWindow.h"

#include "framework/canvas.h"
#include "framework/listbox.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "privileged/gAuthenticatedShell.h"
#include "system/shell.h"

DriveRetroveFormatsWindow::DriveRetroveFormatsWindow() = default;
DriveRetroveFormatsWindow::~DriveRetroveFormatsWindow() = default;

void DriveRetroveFormatsWindow::Layout() {
  SetSize(580, 588);
}
void DriveRetroveFormatsWindow::CreateControls() {}
void DriveRetroveFormatsWindow::AddMenuHandlers() {}
void DriveRetroveFormatsWindow::Constructor() {
  CompleteConstruction();
}
void DriveRetroveFormatsWindow::Event_Close() {}
void DriveRetroveFormatsWindow::Event_DropObject(const std::vector<std::filesystem::path>&, int) {}
