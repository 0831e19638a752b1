/*
 * Runs a modal window in which the user picks the file formats to recover and teaches new ones
 * from sample files. One command-line session fills the built-in list; a second tool reads dropped
 * samples and reports byte patterns, which become an entry in the custom list. Custom formats live
 * in two parallel lists of F, names and data, whose indexes match the rows of ListBox1, so each
 * removal or addition has to touch both. Edits go through SaveData, which stores the lists and
 * rebuilds the rows. Closing the window puts the chosen names into F::retroveformats. Most
 * handlers run inside fw::CatchAll.
 */
#include "formats/DriveRetroveFormatsWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/MenuBar1.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/AppResources.h"
#include "foundation/LogModule.h"
#include "foundation/LoopYield.h"
#include "foundation/MessageDialog.h"
#include "foundation/SharedGlobals.h"
#include "foundation/ShellPaths.h"
#include "foundation/TextFormatting.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/canvas.h"
#include "framework/errors.h"
#include "framework/filedialogs.h"
#include "framework/graphics.h"
#include "framework/listbox.h"
#include "framework/picture.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/rectangle.h"
#include "framework/statictext.h"
#include "framework/timer.h"
#include "privileged/ShellModule.h"
#include "privileged/gAuthenticatedShell.h"
#include "system/BinaryStream.h"
#include "system/mbs_kit.h"
#include "system/shell.h"

namespace L = gBrambletideLanguageStrings;
namespace G = gBrambletideGlobals1;
namespace F = DriveRetroveFunctions;
using fw::Text;

namespace {

constexpr char kCR = '\r';
// Samples are compared by this many leading bytes, so two files that differ only after the first
// 8192 bytes count as duplicates.
constexpr std::size_t kSampleHead = 8192;
// What the scanner accepts in an entry (beyond it the whole file is refused).
constexpr std::size_t kMaxIdentifiers = 64;
// Counted in bytes, not characters: 256 bytes are 512 hexadecimal digits, and blanks between pairs
// are not counted.
constexpr std::size_t kMaxIdentifierBytes = 256;
// 1048576. A start offset may run from 0 to this value, an end extra from its negative to this
// value.
constexpr long long kMaxIdentifierOffset = 1 << 20;
constexpr std::size_t kMaxExtension = 32;

void Yield() {
  G::Global_LoopYield();
}

// Identifier text as the scanner reads it: hexadecimal byte pairs, blanks
// allowed between pairs, 1 to 256 bytes.
bool IsIdentifierText(const Text& text) {
  // Counts digits only, so parity tells whether a pair is open. "FF D8" gives 4 digits and passes
  // as 2 bytes; "F FD8" fails at the blank, where the count is 1.
  std::size_t digits = 0;
  for (char c : text) {
    if (c == ' ') {
      if (digits % 2) return false;
      continue;
    }
    // The cast is needed because isxdigit is undefined for negative values, which a plain char
    // above 127 can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    ++digits;
  }
  // The first test refuses empty text and text of blanks alone; the second refuses a last digit
  // without its partner.
  return digits > 0 && digits % 2 == 0 && digits / 2 <= kMaxIdentifierBytes;
}

// A text that goes on one line of an entry: line ends become ".".
Text OneLine(Text text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = '.';
  return text;
}

// An unopened file and an empty one both give empty text, so callers must look at the opened flag
// to tell them apart. A null file counts as not opened.
Text ReadHead(const sys::FolderItemPtr& file, bool* opened) {
  *opened = false;
  auto stream = file ? file->OpenAsBinaryFile(false) : nullptr;
  if (!stream) return {};
  *opened = true;
  Text head = stream->Read(kSampleHead);
  stream->Close();
  return head;
}

}  // namespace

DriveRetroveFormatsWindow::DriveRetroveFormatsWindow() = default;

DriveRetroveFormatsWindow::~DriveRetroveFormatsWindow() {
  // The shells call back into this window; no event may arrive afterwards.
  if (gAuthenticatedShell4) {
    gAuthenticatedShell4->GotLine = nullptr;
    gAuthenticatedShell4->ReadyToStart = nullptr;
  }
  if (Shell1) {
    Shell1->DataAvailable = nullptr;
    Shell1->Completed = nullptr;
  }
}

void DriveRetroveFormatsWindow::Layout() {
  Title(L::kCaption_FileTypesToInclude());
  SetSize(580, 588);
  // Minimum and maximum equal the size set above, which keeps the window at 580 by 588; the
  // control bounds below are fixed numbers that rely on it.
  MinWidth(580);
  MinHeight(588);
  MaxWidth(580);
  MaxHeight(588);
  Resizeable(false);
  MaximizeButton(false);
  MinimizeButton(true);
  CloseButton(true);
  Frame(fw::Frame::MovableModal);
  Placement(fw::Placement::Default);
  BackColor(fw::HexColor(0xE6E6E6));
  HasBackColor(true);
  MenuBar(::MenuBar1());
}

void DriveRetroveFormatsWindow::CreateControls() {
  auto font = [](auto& c) {
    c->TextFont("SmallSystem");
    c->TextSize(0);
  };

  Rectangle1 = Add<fw::Rectangle>("Rectangle1");
  Rectangle1->SetBounds(0, 500, 580, 60);
  Rectangle1->FillColor(fw::kWhite);
  Rectangle1->BorderWidth(0);

  // Its callbacks capture this window, which is why the destructor clears them before the members
  // go.
  gAuthenticatedShell4 = std::make_shared<gAuthenticatedShell>();
  gAuthenticatedShell4->passaccepted = false;
  gAuthenticatedShell4->processing = false;
  gAuthenticatedShell4->KillWhenDone = false;
  gAuthenticatedShell4->GotLine = [this](gAuthenticatedShell&, const sys::ElfData& line) {
    gAuthenticatedShell4_GotLine(line.String());
  };
  gAuthenticatedShell4->ReadyToStart = [this](gAuthenticatedShell&) {
    gAuthenticatedShell4_ReadyToStart();
  };

  ListBox2 = Add<fw::ListBox>("ListBox2");
  ListBox2->SetBounds(305, 38, 265, 332);
  ListBox2->ColumnCount(1);
  ListBox2->HasHeading(false);
  ListBox2->SelectionType(fw::ListBox::SelectionMultiple);
  ListBox2->ScrollBarVertical(true);
  ListBox2->ScrollBarHorizontal(false);
  font(ListBox2);

  Timer1 = Add<fw::Timer>("Timer1");
  Timer1->Period(50);
  // Stays at 0 until gAuthenticatedShell4_GotLine sees the end of the type list and sets mode 1.
  Timer1->Mode(0);
  Timer1->onAction = [this](fw::Timer&) { Timer1_Action(); };

  PushButton1 = Add<fw::PushButton>("PushButton1");
  PushButton1->SetBounds(180, 515, 220, 30);
  PushButton1->Caption(L::kCaption_Continue());
  PushButton1->Default(true);
  PushButton1->Cancel(false);
  font(PushButton1);
  PushButton1->onAction = [this](fw::PushButton&) { PushButton1_Action(); };

  ListBox1 = Add<fw::ListBox>("ListBox1");
  ListBox1->SetBounds(10, 38, 265, 130);
  ListBox1->ColumnCount(2);
  // The first width is left blank and the second column, which shows the extension, takes 15
  // percent.
  ListBox1->ColumnWidths(",15%");
  ListBox1->HasHeading(false);
  ListBox1->SelectionType(fw::ListBox::SelectionSingle);
  ListBox1->ScrollBarVertical(true);
  ListBox1->ScrollBarHorizontal(false);
  font(ListBox1);
  ListBox1->onKeyDown = [this](fw::ListBox&, const std::string& key) {
    return ListBox1_KeyDown(key);
  };
  ListBox1->onCellLostFocus = [this](fw::ListBox&, int row, int column) {
    ListBox1_CellLostFocus(row, column);
  };

  ListBox3 = Add<fw::ListBox>("ListBox3");
  ListBox3->SetBounds(10, 240, 265, 130);
  ListBox3->ColumnCount(1);
  ListBox3->SelectionType(fw::ListBox::SelectionSingle);
  font(ListBox3);
  ListBox3->onKeyDown = [this](fw::ListBox&, const std::string& key) {
    return ListBox3_KeyDown(key);
  };
  // A sample can be dragged out again, as its file.
  ListBox3->EnableDrag(true);
  ListBox3->onDragRow = [this](fw::ListBox&, int row) { return ListBox3_DragRow(row); };

  ProgressBar1 = Add<fw::ProgressBar>("ProgressBar1");
  ProgressBar1->SetBounds(10, 429, 265, 20);
  // The bar has two scales: 0 to 10 while samples are gathered, 0 to 100 while the tool runs.
  // Whoever changes the phase must set the maximum too.
  ProgressBar1->Maximum(10);
  ProgressBar1->Value(0);

  PushButton2 = Add<fw::PushButton>("PushButton2");
  PushButton2->SetBounds(10, 457, 265, 30);
  PushButton2->Caption(L::kCaption_ProcessFiles());
  // AddFile enables it once ten samples are held.
  PushButton2->Enabled(false);
  font(PushButton2);
  PushButton2->onAction = [this](fw::PushButton&) { PushButton2_Action(); };

  StaticText1 = Add<fw::StaticText>("StaticText1");
  StaticText1->SetBounds(10, 380, 265, 20);
  StaticText1->TextAlign(fw::StaticText::AlignCenter);
  StaticText1->Text("Preparing to process 0 items");
  font(StaticText1);

  StaticText2 = Add<fw::StaticText>("StaticText2");
  StaticText2->SetBounds(10, 397, 265, 20);
  StaticText2->TextAlign(fw::StaticText::AlignCenter);
  StaticText2->Text(L::kText_Need10MoreFiles());
  font(StaticText2);

  Shell1 = std::make_shared<sys::Shell>();
  Shell1->SetMode(0);
  Shell1->DataAvailable = [this](sys::Shell&) { Shell1_DataAvailable(); };
  Shell1->Completed = [this](sys::Shell&) { Shell1_Completed(); };

  StaticText3 = Add<fw::StaticText>("StaticText3");
  StaticText3->SetBounds(10, 175, 265, 55);
  StaticText3->Multiline(true);
  StaticText3->TextAlign(fw::StaticText::AlignLeft);
  StaticText3->Text(L::kText_AddFilesToCreateTypeEntry());
  font(StaticText3);

  StaticText4 = Add<fw::StaticText>("StaticText4");
  StaticText4->SetBounds(307, 380, 263, 110);
  StaticText4->Multiline(true);
  StaticText4->TextAlign(fw::StaticText::AlignLeft);
  StaticText4->Text(L::kText_RetroveSelectFileFormats());
  font(StaticText4);

  // Left header, right header and footer, as x, y, width and height. The position in this table is
  // the control index from which Canvas1_Paint picks its caption.
  const int bars[3][4] = {{0, 0, 285, 28}, {295, 0, 285, 28}, {0, 560, 580, 28}};
  for (int i = 0; i < 3; ++i) {
    Canvas1[i] = Add<fw::Canvas>("Canvas1", i);
    Canvas1[i]->SetBounds(bars[i][0], bars[i][1], bars[i][2], bars[i][3]);
    Canvas1[i]->EraseBackground(true);
    Canvas1[i]->AcceptFocus(false);
    Canvas1[i]->onPaint = [this](fw::Canvas& c, fw::Graphics& g) { Canvas1_Paint(c.Index(), g); };
  }

  Rectangle2 = Add<fw::Rectangle>("Rectangle2");
  Rectangle2->SetBounds(285, 0, 10, 503);
  Rectangle2->FillColor(fw::kWhite);
  Rectangle2->BorderWidth(0);
}

void DriveRetroveFormatsWindow::AddMenuHandlers() {
  AddMenuHandler("FileOpen", [this] { return _FileOpen_Action(); });
  AddMenuHandler("FileQuit", [this] { return _FileQuit_Action(); });
}

// Starts the built-in listing and loads the custom formats before construction completes. The
// store's state is reported last, when GetFiles has already asked for the data and the window is
// complete.
void DriveRetroveFormatsWindow::Constructor() {
  fw::CatchAll([this] {
    AcceptFileDrop("special/any");
    SetButtons();
    StaticText1->Text(fw::ReplaceAll(L::kText_PreparingToProcess88Items(), "88",
                                     std::to_string(FileDropped.size())));
    GetFiles();
  });
  CompleteConstruction();
  // No write has happened yet; passing Written skips the size message and leaves just the check
  // for an unreadable store.
  fw::CatchAll([this] { Local_ReportStore(F::StoreWrite::Written); });
}

// Turns the outcome of a store write into at most one dialog. The size message comes first and
// returns, so it can appear again after each failed write, unlike the message about an unreadable
// store.
void DriveRetroveFormatsWindow::Local_ReportStore(F::StoreWrite written) {
  if (written == F::StoreWrite::TooLarge) {
    G::Global_Dialog(L::kText_CustomFormatsTooLarge());
    return;
  }
  // An unreadable store is named once per opening; it stays as it is.
  if (F::Retrove_StoreState != F::StoreState::Refused || refusalShown_) return;
  refusalShown_ = true;
  auto file = F::FS_GetPatternTypes();
  G::Global_Dialog(
      fw::ReplaceAll(L::kText_CustomFormatsUnreadable(), "XXX", file ? file->Path() : Text()));
}

// ---------------------------------------------------------------- listing

void DriveRetroveFormatsWindow::SetButtons() {
  fw::CatchAll([this] {
    gAuthenticatedShell4->KillYourself();
    // Only stored here. It is sent when the tool prints its prompt, so it must be set before the
    // session starts.
    command = "-x " + F::gPrefs_RetroveFilter + " -e disk -a " + ShellModule::gCLIPath +
              "CarvelightKinds// -z";
    gAuthenticatedShell4->Initialise();
  });
}

void DriveRetroveFormatsWindow::gAuthenticatedShell4_ReadyToStart() {
  fw::CatchAll(
      [this] { gAuthenticatedShell4->WriteCommandLine(G::gSudo + G::gCLIRoot + "Carvelight"); });
}

void DriveRetroveFormatsWindow::gAuthenticatedShell4_GotLine(const Text& line) {
  fw::CatchAll([&] {
    // A prompt is answered, not parsed as data. Clearing the command after sending it means a
    // later prompt gets no second copy.
    if (gAuthenticatedShell::CheckLine(sys::ElfData(line), sys::ElfData("Carvetell,prompt:"))) {
      if (!command.empty()) {
        LogModule::Application_Log(command);
        gAuthenticatedShell4->WriteLine(command);
        command.clear();
      }
      return;
    }
    // Field 3 says what the line is and field 4 carries the value: "a,b,FileType,jpg" adds a row
    // "jpg".
    const Text kind = fw::NthField(line, ",", 3);
    if (fw::Equals(kind, "TypesList")) {
      // "Start" empties the list; any other value in field 4 is taken as the end of the list and
      // arms the timer.
      if (fw::Equals(fw::NthField(line, ",", 4), "Start"))
        ListBox2->DeleteAllRows();
      else
        Timer1->Mode(1);
    } else if (fw::Equals(kind, "FileType")) {
      ListBox2->AddRow(fw::NthField(line, ",", 4));
    }
  });
}

// Sorts once, after the whole list is in, instead of at each row. Ending the session here also
// keeps that step out of the session's own line callback.
void DriveRetroveFormatsWindow::Timer1_Action() {
  fw::CatchAll([this] {
    ListBox2->SortedColumn(0);
    ListBox2->ColumnSortDirection(fw::ListBox::SortAscending);
    ListBox2->Sort();
    ListBox2->ScrollPosition(0);
    gAuthenticatedShell4->KillYourself();
  });
}

// ---------------------------------------------------------------- custom list

void DriveRetroveFormatsWindow::GetFiles() {
  fw::CatchAll([this] {
    ListBox1->DeleteAllRows();
    F::Retrove_GetCustomTypesData();
    for (std::size_t i = 0; i < F::Retrove_CustomTypesName.size(); ++i) {
      Text ext;
      const Text& body = F::Retrove_CustomTypesData[i];
      std::size_t at = 0;
      while (at < body.size()) {
        std::size_t end = body.find(kCR, at);
        if (end == Text::npos) end = body.size();
        // Takes the first "ext:" line of the entry. In "type:X\rext:jpg\r" the second line starts
        // at 7 and ends at 14, so 3 characters from position 11 give "jpg". Without such a line
        // the column stays empty.
        if (fw::BeginsWith(std::string_view(body).substr(at, end - at), "ext:")) {
          ext = body.substr(at + 4, end - at - 4);
          break;
        }
        at = end + 1;
      }
      ListBox1->AddRow(std::vector<std::string>{F::Retrove_CustomTypesName[i], ext});
      // Only the name can be edited; the extension is derived from the entry's data and is never
      // written back.
      ListBox1->CellType(ListBox1->LastIndex(), 0, fw::ListBox::TypeEditable);
      Yield();
    }
  });
}

bool DriveRetroveFormatsWindow::ListBox1_KeyDown(const std::string& key) {
  return fw::CatchAll([&] {
    // These two keys are answered with true at once, before anything is changed or stored.
    if (key == ":" || key == "/") return true;
    if (fw::Equals(key, "a")) {
      for (int i = 0; i < ListBox1->ListCount(); ++i) {
        ListBox1->Selected(i, true);
        Yield();
      }
    } else if (key == "\x08") {
      // The index moves on only when nothing was removed, because the next row slides into the
      // freed place. With row 1 of 4 removed, the old row 2 is now row 1 and is tested next. Name
      // and data are erased at the same index to keep both lists in step with the rows.
      for (int i = 0; i <= ListBox1->ListCount() - 1;) {
        if (ListBox1->Selected(i)) {
          ListBox1->RemoveRow(i);
          if (static_cast<std::size_t>(i) < F::Retrove_CustomTypesData.size())
            F::Retrove_CustomTypesData.erase(F::Retrove_CustomTypesData.begin() + i);
          if (static_cast<std::size_t>(i) < F::Retrove_CustomTypesName.size())
            F::Retrove_CustomTypesName.erase(F::Retrove_CustomTypesName.begin() + i);
        } else {
          ++i;
        }
        Yield();
      }
    }
    // Reached after every key except ":" and "/", whether or not a row was removed.
    Local_ReportStore(F::Retrove_PutCustomTypesData());
    return false;
  });
}

void DriveRetroveFormatsWindow::ListBox1_CellLostFocus(int row, int column) {
  fw::CatchAll([&] {
    Text t = ListBox1->Cell(row, column);
    // Cleaned as the scanner names the finds, so the choice matches them.
    t = F::Retrove_CleanName(t);
    // One pass can leave new pairs, so it repeats until none remain: "a....b" becomes "a..b", then
    // "a.b".
    while (t.find("..") != Text::npos) {
      t = fw::ReplaceAll(t, "..", ".");
      Yield();
    }
    // A name that shrank to a single dot gets the caption for unknown, and one that came out empty
    // falls back to the name held before the edit.
    if (t == ".") t = L::kCaption_Unknown();
    if (t.empty() && row >= 0 && static_cast<std::size_t>(row) < F::Retrove_CustomTypesName.size())
      t = F::Retrove_CustomTypesName[static_cast<std::size_t>(row)];
    // The cell must hold the final text before SaveData runs, since SaveData copies the cells into
    // the name list.
    ListBox1->Cell(row, column, t);
    SaveData();
  });
}

void DriveRetroveFormatsWindow::SaveData() {
  fw::CatchAll([this] {
    // Copies by row, so a format that has no row yet keeps its name: with 3 rows and 4 names,
    // indexes 0 to 2 are overwritten and 3 is left alone. Shell1_Completed depends on this for a
    // newly learned format.
    for (int i = 0; i < ListBox1->ListCount(); ++i) {
      if (static_cast<std::size_t>(i) < F::Retrove_CustomTypesName.size())
        F::Retrove_CustomTypesName[static_cast<std::size_t>(i)] = ListBox1->Cell(i, 0);
      Yield();
    }
    // The result is kept until the rows are rebuilt, so a dialog appears over the up-to-date list.
    const auto written = F::Retrove_PutCustomTypesData();
    GetFiles();
    Local_ReportStore(written);
  });
}

// ---------------------------------------------------------------- closing

void DriveRetroveFormatsWindow::PushButton1_Action() {
  fw::CatchAll([this] { Close(); });
}

bool DriveRetroveFormatsWindow::_FileQuit_Action() {
  fw::CatchAll([this] { Close(); });
  return false;
}

void DriveRetroveFormatsWindow::Event_Close() {
  fw::CatchAll([this] {
    F::retroveformats.clear();
    for (const auto& list : {ListBox1, ListBox2}) {
      // Decided for each list by itself: no selection means all of its rows. With 3 custom rows
      // unselected and 2 built-in rows selected, 5 names are passed on.
      const bool none = list->SelCount() == 0;
      for (int i = 0; i < list->ListCount(); ++i) {
        if (none || list->Selected(i)) F::retroveformats.push_back(list->Cell(i, 0));
        Yield();
      }
    }
    // Must come after the names are collected, because it deletes and rebuilds the rows of
    // ListBox1 and the selection would be gone.
    SaveData();
  });
}

// ---------------------------------------------------------------- bars

void DriveRetroveFormatsWindow::Canvas1_Paint(int index, fw::Graphics& g) {
  fw::CatchAll([&] {
    if (auto pic = AppResources::bottomedge())
      g.DrawPicture(*pic, 0, 0, g.Width(), g.Height(), 0, 0, pic->Width(), pic->Height());
    Text caption = index == 0   ? L::kCaption_CustomTypes()
                   : index == 1 ? L::kCaption_BuiltIn()
                                : L::kText_BrambletideCopyright();
    g.TextFont("SmallSystem");
    g.TextSize(0);
    const int w = g.StringWidth(caption);
    // Centres the caption: in the 580 wide footer a text of width 100 starts at 290 - 50 = 240.
    g.DrawString(caption, g.Width() / 2 - w / 2, 18);
  });
}

// ---------------------------------------------------------------- learner

void DriveRetroveFormatsWindow::Event_DropObject(const std::vector<std::filesystem::path>& items,
                                                 int action) {
  (void)action;
  fw::CatchAll([&] {
    // AddFile sets these flags instead of opening dialogs, so one drop of many files gives at most
    // one message per reason. They must be cleared first or reasons from an earlier drop would
    // show again.
    cond.fill(false);
    if (items.empty() || items.front().empty()) return;
    for (const auto& path : items) {
      if (path.empty()) continue;
      auto file = sys::GetFolderItem(path.string());
      // A folder ends the drop at once. Files before it in the list stay added, those after it are
      // not looked at, and the flags gathered so far are still reported.
      if (file && file->Directory()) {
        G::Global_Dialog(L::kText_RetroveFilesNotBundles());
        break;
      }
      if (file && file->Exists()) AddFile(file);
      Yield();
    }
    ReportStatus();
  });
}

bool DriveRetroveFormatsWindow::_FileOpen_Action() {
  fw::CatchAll([this] {
    cond.fill(false);
    auto chosen = fw::GetOpenFolderItem();
    // After a cancelled dialog no flag is set, so ReportStatus below shows no message and just
    // moves the focus.
    if (chosen) {
      auto file = sys::GetFolderItem(chosen->string());
      if (file && file->Exists()) {
        if (file->Directory())
          G::Global_Dialog(L::kText_RetroveFilesNotBundles());
        else
          AddFile(file);
      }
    }
    ReportStatus();
  });
  return false;
}

// Checks a sample, adds it if it passes, then refreshes the rows, texts and progress. A null file
// skips the checks and gives the refresh alone, as ListBox3_KeyDown uses it. A refused sample
// returns before the refresh, as the display has not changed.
void DriveRetroveFormatsWindow::AddFile(const sys::FolderItemPtr& file) {
  fw::CatchAll([&] {
    // Tested before adding: with 100 held one more is still taken, with 101 none.
    if (FileDropped.size() > 100) return;
    if (file && file->Exists()) {
      // A file of 256 bytes is refused as too small, one of 257 passes.
      if (file->Length() <= 256) {
        cond[2] = true;
        return;
      }
      bool opened = false;
      const Text head = ReadHead(file, &opened);
      if (!opened) {
        cond[3] = true;
        return;
      }
      const Text ext = G::FS_GetExtension(file);
      for (const auto& held : FileDropped) {
        // Comparing with every held sample keeps one extension in the whole set, which
        // getnewoutput needs because it takes the extension from the first sample.
        if (!fw::Equals(ext, G::FS_GetExtension(held))) {
          cond[0] = true;
          return;
        }
        bool heldOpened = false;
        const Text other = ReadHead(held, &heldOpened);
        // A held sample that can no longer be opened is not compared, so it never makes the new
        // one a duplicate.
        if (heldOpened && fw::Equals(other, head)) {
          cond[1] = true;
          return;
        }
        Yield();
      }
      FileDropped.push_back(file);
    }
    // Refresh.
    ListBox3->DeleteAllRows();
    for (const auto& item : FileDropped) ListBox3->AddRow(item->Name());
    const int c = static_cast<int>(FileDropped.size());
    StaticText1->Text(
        fw::ReplaceAll(L::kText_PreparingToProcess88Items(), "88", std::to_string(c)));
    // Capped at 10 so the number still needed cannot go negative: 3 samples show 7 more and a bar
    // at 3; 14 samples show 0 more and a full bar.
    const int n = std::min(c, 10);
    StaticText2->Text(fw::ReplaceAll(L::kText_88MoreFilesNeeded(), "88", std::to_string(10 - n)));
    ProgressBar1->Maximum(10);
    ProgressBar1->Value(n);
    if (n == 10) PushButton2->Enabled(true);
  });
}

void DriveRetroveFormatsWindow::ReportStatus() {
  fw::CatchAll([this] {
    ListBox3->SetFocus();
    // The order must match the indexes AddFile sets: 0 extension mismatch, 1 duplicate, 2 too
    // small, 3 unreadable.
    const Text messages[4] = {L::kText_CannotAddExtentionsMismatch(),
                              L::kText_CannotAddDuplicates(), L::kText_CannotAddSmallFiles(),
                              L::kText_CannotAddUnreadableFiles()};
    for (int i = 0; i < 4; ++i)
      if (cond[static_cast<std::size_t>(i)]) G::Global_Dialog(messages[i]);
  });
}

bool DriveRetroveFormatsWindow::ListBox3_KeyDown(const std::string& key) {
  fw::CatchAll([&] {
    if (fw::Equals(key, "a")) {
      for (int i = 0; i < ListBox3->ListCount(); ++i) ListBox3->Selected(i, true);
    } else if (key == "\x08") {
      for (int i = 0; i <= ListBox3->ListCount() - 1;) {
        if (ListBox3->Selected(i)) {
          ListBox3->RemoveRow(i);
          if (static_cast<std::size_t>(i) < FileDropped.size())
            FileDropped.erase(FileDropped.begin() + i);
        } else {
          ++i;
        }
        Yield();
      }
      // Rebuilds the rows from FileDropped and corrects the counts and the bar after the removal.
      AddFile(nullptr);
    }
  });
  return false;
}

std::vector<std::string> DriveRetroveFormatsWindow::ListBox3_DragRow(int row) {
  return fw::CatchAll([&] {
    std::vector<std::string> files;
    // A row outside the list gives an empty result, so there is no file to drag.
    if (row >= 0 && static_cast<std::size_t>(row) < FileDropped.size() && FileDropped[row])
      files.push_back(FileDropped[static_cast<std::size_t>(row)]->Path());
    return files;
  });
}

void DriveRetroveFormatsWindow::PushButton2_Action() {
  fw::CatchAll([this] {
    // Disabled before the tool starts, so a second click cannot send the samples twice.
    PushButton2->Enabled(false);
    ProgressBar1->Maximum(100);
    shellExecute();
  });
}

void DriveRetroveFormatsWindow::shellExecute() {
  fw::CatchAll([this] {
    Shell1->SetMode(2);
    // An already running tool is reused. For a new run the leftover text is dropped, or the end of
    // an old run would be joined to the first new line.
    if (!Shell1->IsRunning()) {
      partial_.clear();
      auto resources = G::FS_GetResourcesFolder();
      auto tool = resources ? resources->Child("CarvelightMotifs") : nullptr;
      Shell1->Execute(G::FS_FolderItemToEscapedUnixPath(tool));
    }
    Text input;
    // One line per sample and a closing "//" line, each ended by CR: two samples give "-f /a/x\r-f
    // /a/y\r//\r".
    for (const auto& item : FileDropped) input += "-f " + sys::UnixpathMBS(item) + kCR;
    input += "//";
    input += kCR;
    LogModule::Application_Log(input);
    Shell1->WriteLine(input);
  });
}

void DriveRetroveFormatsWindow::Shell1_DataAvailable() {
  fw::CatchAll([this] { shellDataProcess(Shell1->ReadAll()); });
}

// Splits the tool's output into lines and collects progress and identifiers. An unfinished line
// waits in partial_: "CarvelightMotifs,prog" followed by "ress,40\r\n" sets the bar to 40.
void DriveRetroveFormatsWindow::shellDataProcess(const Text& text) {
  fw::CatchAll([&] {
    // The terminal ends lines with CR LF; a line may come in two deliveries.
    Text all = partial_ + text;
    partial_.clear();
    std::size_t at = 0;
    while (at <= all.size()) {
      std::size_t end = all.find_first_of("\r\n", at);
      if (end == Text::npos) {
        partial_ = all.substr(at);
        break;
      }
      const Text piece = all.substr(at, end - at);
      at = end + 1;
      // CR and LF each end a piece, so a CR LF pair yields an empty one between them.
      if (piece.empty()) continue;
      LogModule::Application_Log(piece);
      const Text f1 = fw::NthField(piece, ",", 1);
      const Text f2 = fw::NthField(piece, ",", 2);
      // Lines that do not begin with the tool's name are logged and then passed over.
      if (!fw::Equals(f1, "CarvelightMotifs")) continue;
      if (fw::Equals(f2, "progress")) {
        ProgressBar1->Value(static_cast<int>(fw::LeadingFieldNumber(fw::NthField(piece, ",", 3))));
      } else if (fw::Equals(f2, "SOFIdentifier") || fw::Equals(f2, "EOFIdentifier")) {
        const bool start = fw::Equals(f2, "SOFIdentifier");
        // Field 4 is the position and field 6 the bytes: "CarvelightMotifs,SOFIdentifier,a,0,b,FF
        // D8" gives offset 0 and identifier "FF D8".
        const long long number = fw::LeadingFieldNumber(fw::NthField(piece, ",", 4));
        const Text id = fw::NthField(piece, ",", 6);
        // What the scanner would refuse (and with it every custom format) is
        // not taken.
        if (!IsIdentifierText(id)) continue;
        if (start) {
          if (number < 0 || number > kMaxIdentifierOffset ||
              SOFIdentifierBytes.size() >= kMaxIdentifiers)
            continue;
          // Offset and bytes are added together, since getnewoutput reads both by one index. The
          // range check above makes the narrowing to 32 bits lossless.
          SOFIdentifierOffsets.push_back(static_cast<std::int32_t>(number));
          SOFIdentifierBytes.push_back(id);
        } else {
          // Unlike a start offset, the extra of an end identifier may be negative.
          if (number < -kMaxIdentifierOffset || number > kMaxIdentifierOffset ||
              EOFIdentifierBytes.size() >= kMaxIdentifiers)
            continue;
          EOFIdentifierExtras.push_back(static_cast<std::int32_t>(number));
          EOFIdentifierBytes.push_back(id);
        }
      }
      Yield();
    }
  });
}

// The order matters: all output is read first, then addtodb uses up the identifiers, and only then
// is the result stored and shown.
void DriveRetroveFormatsWindow::Shell1_Completed() {
  fw::CatchAll([this] {
    shellDataProcess(Shell1->ReadAll());
    shellDataProcess(Shell1->Result());
    // A last line without a line end is still in partial_; a lone CR completes it so that it is
    // processed too.
    if (!partial_.empty()) shellDataProcess(Text(1, kCR));
    addtodb();
    PushButton2->Enabled(false);
    ProgressBar1->Value(0);
    ProgressBar1->Maximum(10);
    SaveData();
    GetFiles();
  });
}

// Builds the text of a new format from the first sample and the collected identifiers. It returns
// empty text when there is no sample or no identifier. On success it also empties the sample list.
Text DriveRetroveFormatsWindow::getnewoutput() {
  return fw::CatchAll([this]() -> Text {
    Text result;
    if (!FileDropped.empty()) {
      const auto& s = FileDropped.front();
      sys::FolderItemPtr app;
      // The roles are tried in this order and the first application found wins. The second loop
      // searches by type, creator and extension when the file itself led to none.
      for (int role : {0, -1, 4, 2, 1}) {
        app = sys::LaunchServicesApplicationForItemMBS(s, role);
        if (app) break;
      }
      const Text ext = OneLine(G::FS_GetExtension(s));
      if (!app) {
        for (int role : {0, -1, 4, 2, 1}) {
          app = sys::LaunchServicesApplicationForInfoMBS(s->MacType(), s->MacCreator(), ext, role);
          if (app) break;
        }
      }
      Text base;
      if (app && app->Exists()) {
        // "Viewer.app" with the extension "jpg" gives the name "Viewer jpg".
        base = fw::ReplaceAll(app->Name(), ".app", "");
        if (!base.empty()) base += " " + ext;
      }
      if (base.empty()) base = L::kCaption_Unknown();
      base = OneLine(base);
      auto taken = [](const Text& name) {
        for (const auto& n : F::Retrove_CustomTypesName)
          if (fw::Equals(n, name)) return true;
        return false;
      };
      Text name = base;
      // Numbers are added to the base, not to the last try: if "Viewer jpg" and "Viewer jpg 1" are
      // taken, the result is "Viewer jpg 2".
      for (int k = 1; taken(name); ++k) name = base + " " + std::to_string(k);

      Text text = Text("filetype:") + kCR + "name:" + name + kCR;
      // Four zero bytes are treated as no type, and likewise for the creator below; the line is
      // then left out.
      if (s->MacType() != Text(4, '\0')) text += "type:" + OneLine(s->MacType()) + kCR;
      if (s->MacCreator() != Text(4, '\0')) text += "creator:" + OneLine(s->MacCreator()) + kCR;
      // The scanner takes extensions of up to 32 bytes.
      if (!ext.empty()) text += "ext:" + ext.substr(0, kMaxExtension) + kCR;
      text += Text("max:2048") + kCR + "app:Gleanmaster" + kCR;

      // Without any identifier the samples stay in the list, so the user can change the set and
      // try again.
      if (SOFIdentifierBytes.empty() && EOFIdentifierBytes.empty()) {
        G::Global_Dialog(L::kText_UnableToDetermineCommonPattern());
      } else {
        // Each start identifier takes one line, such as "idtype: idfrom:0 id:FF D8"; each end
        // identifier below takes three.
        for (std::size_t i = 0; i < SOFIdentifierBytes.size(); ++i)
          text += "idtype: idfrom:" + std::to_string(SOFIdentifierOffsets[i]) +
                  " id:" + SOFIdentifierBytes[i] + kCR;
        for (std::size_t i = 0; i < EOFIdentifierBytes.size(); ++i) {
          text += "idlast: idextra:" + std::to_string(EOFIdentifierExtras[i]) + kCR;
          text += Text("\t\tidto:-1") + kCR;
          text += "\t\tid:" + EOFIdentifierBytes[i] + kCR;
        }
        text += kCR;
        ListBox3->DeleteAllRows();
        FileDropped.clear();
        result = text;
      }
    } else if (!SOFIdentifierBytes.empty() || !EOFIdentifierBytes.empty()) {
      // Samples removed while the tool ran: nothing to name the format by.
      G::Global_Dialog(L::kText_UnableToDetermineCommonPattern());
    }
    // Cleared after success and failure alike, so identifiers of this run do not end up in the
    // next format.
    SOFIdentifierOffsets.clear();
    SOFIdentifierBytes.clear();
    EOFIdentifierExtras.clear();
    EOFIdentifierBytes.clear();
    return result;
  });
}

// Splits the new entry into its name and the rest, because F keeps the two apart, and appends both
// at the same index. The caller stores them afterwards.
void DriveRetroveFormatsWindow::addtodb() {
  fw::CatchAll([this] {
    const Text t = getnewoutput();
    if (t.empty()) return;
    // Must match the opening that getnewoutput writes. Its name contains no CR, so the first CR
    // after this mark ends the name.
    const Text sep = Text("filetype:") + kCR + "name:";
    std::size_t at = t.find(sep);
    if (at == Text::npos) return;
    const Text rest = t.substr(at + sep.size());
    const std::size_t cr = rest.find(kCR);
    const Text name = rest.substr(0, cr);
    Text body = cr == Text::npos ? Text() : rest.substr(cr + 1);
    // Removes the empty line that closes the entry: the final "\r\r" becomes a single CR.
    body = fw::ReplaceAll(body, "\r\r", "\r");
    F::Retrove_CustomTypesData.push_back(body);
    F::Retrove_CustomTypesName.push_back(L::MakeUTF(name));
  });
}
