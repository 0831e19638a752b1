// A window with one of each control, for looking at under Xvfb.
#include <QTimer>
#include <cstdlib>
#include <string>

#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/checkbox.h"
#include "framework/editfield.h"
#include "framework/graphics.h"
#include "framework/groupbox.h"
#include "framework/listbox.h"
#include "framework/menu.h"
#include "framework/picture.h"
#include "framework/popupmenu.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/thread.h"
#include "framework/timer.h"
#include "framework/window.h"

namespace {

class DemoWindow : public fw::Window {
 public:
  void Layout() override {
    Title("Framework demo");
    SetSize(640, 420);
    Placement(fw::Placement::MainScreen);
    BackColor(fw::HexColor(0xE6E6E6));
    // Takes the bar from the application, so main has to set it there before this window is made.
    MenuBar(fw::App()->MenuBar());
  }
  void CreateControls() override {
    auto band = Add<fw::Rectangle>("Rectangle1");
    band->SetBounds(0, 0, 640, 60);
    band->BorderWidth(0);
    band->SetLocks(true, true, true, false);
    auto bar = Add<fw::Canvas>("Canvas1");
    // 392 + 28 = 420, the window's height, so the bar sits on the bottom edge. Its locks differ
    // from those of the band above, so that it keeps to the bottom and not to the top when the
    // window is resized.
    bar->SetBounds(0, 392, 640, 28);
    bar->SetLocks(true, false, true, true);
    bar->onPaint = [](fw::Canvas& c, fw::Graphics& g) {
      g.ForeColor(fw::RGB(60, 90, 160));
      g.FillRect(0, 0, c.Width(), c.Height());
      g.ForeColor(fw::kWhite);
      g.TextFont("SmallSystem");
      std::string caption = "Found";
      // The width depends on the font, so TextFont has to come before this measurement. A caption
      // 40 pixels wide would start at (640 - 40) / 2 = 300.
      g.DrawString(caption, (c.Width() - g.StringWidth(caption)) / 2, 18);
    };
    auto icon = Add<fw::Canvas>("Canvas2");
    icon->SetBounds(10, 6, 48, 48);
    icon->onPaint = [](fw::Canvas&, fw::Graphics& g) {
      fw::Picture pic(48, 48);
      pic.GetGraphics().ForeColor(fw::RGB(200, 40, 40));
      pic.GetGraphics().FillRect(0, 0, 48, 48);
      // Black in the mask makes the picture opaque. Only the oval, 4 pixels in from each side,
      // lets the red square through, so a round red icon appears.
      pic.Mask().GetGraphics().ForeColor(fw::kBlack);
      pic.Mask().GetGraphics().FillOval(4, 4, 40, 40);
      g.DrawPicture(pic, 0, 0);
    };
    auto title = Add<fw::StaticText>("StaticText1");
    title->SetBounds(70, 10, 400, 20);
    title->Text("Gleanmaster framework");
    title->Bold(true);
    auto note = Add<fw::StaticText>("StaticText2");
    note->SetBounds(70, 30, 400, 20);
    note->TextFont("SmallSystem");
    note->Text("Line one\rline two");
    note->Multiline(true);
    auto check = Add<fw::CheckBox>("CheckBox1");
    check->SetBounds(10, 70, 200, 20);
    check->Caption("Free Space Only");
    check->Value(true);
    auto popup = Add<fw::PopupMenu>("PopupMenu1");
    popup->SetBounds(220, 66, 200, 28);
    popup->AddRow("disk0");
    popup->AddSeparator();
    popup->AddRow("disk1s2");
    popup->ListIndex(0);
    auto field = Add<fw::EditField>("EditField1");
    field->SetBounds(430, 66, 200, 25);
    field->Password(true);
    field->Text("secret");
    auto list = Add<fw::ListBox>("ListBox1");
    list->SetBounds(10, 100, 620, 220);
    list->SetLocks(true, true, true, true);
    list->ColumnCount(5);
    // The five shares add up to 100%.
    list->ColumnWidths("40%,20%,10%,15%,15%");
    list->InitialValue("Description\tSize\tIndex\tCount\tOffset\tSource");
    list->HasHeading(true);
    list->Hierarchical(true);
    // Supplies a folder's rows when it is opened, so it must be in place before Expanded is called
    // below. The row is ignored: any folder gets the same three files, of 1024, 2048 and 3072
    // bytes.
    list->onExpandRow = [](fw::ListBox& l, int row) {
      for (int i = 0; i < 3; ++i) {
        l.AddRow("File.jpg");
        l.Cell(l.LastIndex(), 1, std::to_string(1024 * (i + 1)) + " Bytes");
        l.CellAlignment(l.LastIndex(), 1, fw::ListBox::AlignRight);
        l.Cell(l.LastIndex(), 2, std::to_string(i));
      }
      (void)row;
    };
    list->AddFolder("jpg");
    list->Cell(0, 3, "3");
    list->AddFolder("mp3");
    // The second folder is row 1 only while the first is closed, so its count is filled in before
    // the first one is expanded.
    list->Cell(1, 3, "12");
    list->Expanded(0, true);
    list->ListIndex(2);
    auto progress = Add<fw::ProgressBar>("ProgressBar1");
    progress->SetBounds(10, 330, 400, 20);
    progress->Maximum(100);
    progress->Value(40);
    auto group = Add<fw::GroupBox>("GroupBox1");
    group->SetBounds(420, 325, 210, 60);
    group->Caption("Options");
    auto ok = Add<fw::PushButton>("PushButton1");
    ok->SetBounds(520, 350, 100, 28);
    ok->Caption("Start a new scan");
    ok->Default(true);
    ok->onAction = [](fw::PushButton&) { fw::Quit(0); };
  }
};

class MessageWindow : public fw::Window {
 public:
  void Layout() override {
    Title("Gleanmaster");
    SetSize(300, 160);
    Frame(fw::Frame::MovableModal);
    Placement(fw::Placement::ParentWindowCentred);
    BackColor(fw::kWhite);
    Resizeable(false);
  }
  void CreateControls() override {
    auto text = Add<fw::StaticText>("StaticText1");
    text->SetBounds(10, 20, 280, 60);
    text->Multiline(true);
    text->TextAlign(fw::StaticText::AlignCenter);
    text->Text("Asked from a cooperative thread.\rThe list keeps working behind.");
    // Both buttons share one name and are told apart by the index: 1 is the right one, 0 the left
    // one.
    auto ok = Add<fw::PushButton>("PushButton3", 1);
    ok->SetBounds(160, 115, 130, 30);
    ok->Caption("OK");
    ok->Default(true);
    // Both buttons just close the window; which one was pushed is not kept.
    ok->onAction = [this](fw::PushButton&) { Close(); };
    auto cancel = Add<fw::PushButton>("PushButton3", 0);
    cancel->SetBounds(10, 115, 130, 30);
    cancel->Caption("Cancel");
    cancel->Cancel(true);
    cancel->onAction = [this](fw::PushButton&) { Close(); };
  }
};

class DemoApp : public fw::Application {
 public:
  // Event_Open reads this field and the next, so they must be set before Run. At 0 the demo stays
  // open until somebody quits it.
  int quitAfterMs = 0;
  bool dialog = false;
  // Timer and thread are members because they have to live on after Event_Open returns; as locals
  // they would lose this owner while still waiting.
  std::shared_ptr<fw::Timer> quitTimer;
  std::shared_ptr<fw::Thread> asker;
  void Event_Open() override {
    auto w = fw::New<DemoWindow>();
    w->Show();
    if (dialog) {
      asker = std::make_shared<fw::Thread>();
      asker->onRun = [](fw::Thread& self) {
        // Lets the main window come up first, so that the dialog has something to be centred on.
        // The pause is taken in the thread, not in Event_Open, which goes on at once.
        self.Sleep(300);
        // The pointer returned by New lasts until the end of the statement, which keeps the window
        // alive for the whole modal call.
        fw::New<MessageWindow>()->ShowModal();
      };
      asker->Run();
    }
    if (quitAfterMs > 0) {
      quitTimer = std::make_shared<fw::Timer>();
      quitTimer->Period(quitAfterMs);
      quitTimer->onAction = [](fw::Timer&) { fw::Quit(0); };
      quitTimer->Mode(1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Declared first, so it is set up before the application object and the menus and is destroyed
  // after them.
  fw::Framework framework(argc, argv);
  DemoApp app;
  // --quit-after MS: quit by itself (for unattended checks).
  // --dialog: a thread asks a modal question after a moment.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The value is taken along with the option by ++i. Without a value the option is passed over,
    // and atoi gives 0 for text that is no number, which means no automatic quit.
    if (a == "--quit-after" && i + 1 < argc) app.quitAfterMs = std::atoi(argv[++i]);
    if (a == "--dialog") app.dialog = true;
  }
  auto bar = std::make_shared<fw::MenuBar>();
  // Only the first entry spells out std::pair. The element type is deduced from it, and the plain
  // braces after it are converted to that type.
  for (auto [name, text] :
       {std::pair{"FileMenu", "File"}, {"EditMenu", "Edit"}, {"HelMenu", "Help"}}) {
    auto m = std::make_shared<fw::MenuItem>(name);
    m->Text(text);
    bar->Append(m);
  }
  auto quit = std::make_shared<fw::MenuItem>("FileQuit", fw::MenuItem::Kind::Quit);
  quit->Text("Quit");
  quit->KeyboardShortcut("Cmd+Q");
  // Finds the menu by name, not by its visible text, so the name must match the one in the list
  // above and the menu must already be in the bar.
  bar->FindItem("FileMenu")->Append(quit);
  // Has to happen before Run, because the demo window picks the bar up from the application when
  // it is laid out.
  app.MenuBar(bar);
  return app.Run();
}
