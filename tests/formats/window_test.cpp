// The format window headless: the built-in listing from the real scanner
// through the privileged queue (stand-in sudo), the custom list, the choices
// made when it closes, the learner's sample list, and a format learned from
// sample files that the real scanner then finds and recovers.

#include "framework/window.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <random>

#include "carvelight/pty_scanner.h"
#include "carvetell/result_line.h"
#include "cipher/aes.h"
#include "formats/DriveRetroveFormatsWindow.h"
#include "formats/RetroveFormatChoices.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "foundation/gDialogWindow.h"
#include "framework/filedialogs.h"
#include "framework/listbox.h"
#include "framework/progressbar.h"
#include "framework/pushbutton.h"
#include "framework/services.h"
#include "framework/statictext.h"
#include "privileged/ShellModule.h"
#include "privileged/privileged_test_support.h"
#include "support/dialog_answerer.h"
#include "support/scoped_global.h"

using namespace privtest;
namespace F = DriveRetroveFunctions;
namespace L = gBrambletideLanguageStrings;

namespace {

const std::string kResources = GLM_RESOURCES_DIR;

// The format lists, filter and shell paths are globals that outlive a test. SetUp therefore gives
// them known values before a window opens, and TearDown empties the lists and the filter again for
// whatever runs next.
class FormatsWindow : public PrivilegedTest {
 protected:
  void SetUp() override {
    PrivilegedTest::SetUp();
    sys::SetResourcesFolder(kResources);
    // The store of custom formats, CarvelightMotifKinds, lives in this folder under the test's own
    // root, which is where the tests on refused saves read and overwrite it.
    staging = root / "home" / "data" / "Brambletide";
    fs::create_directories(staging);
    ShellModule::gCLIPath = kResources + "/";
    g::gCLIRoot = ShellModule::Global_ShellPath(kResources + "/");
    F::gPrefs_RetroveFilter = "11111";
    F::retroveformats.clear();
    F::Retrove_CustomTypesName.clear();
    F::Retrove_CustomTypesData.clear();
    // Every message dialog is noted and closed.
    dialogs = std::make_unique<testsupport::DialogAnswerer>(
        [this](gDialogWindow& d) {
          messages.push_back(d.StaticText1->Text());
          d.Close();
        },
        10);
  }
  void TearDown() override {
    // The answerer goes first because its callback writes into this fixture. The window is null if
    // a test never opened one and may already be closed by the test, hence both checks.
    dialogs.reset();
    if (w && w->IsOpen()) w->CloseNow();
    w.reset();
    F::retroveformats.clear();
    F::Retrove_CustomTypesName.clear();
    F::Retrove_CustomTypesData.clear();
    F::gPrefs_RetroveFilter.clear();
    PrivilegedTest::TearDown();
  }

  // A window whose listing is stopped at once, for tests that feed it lines.
  void OpenQuiet() {
    w = fw::New<DriveRetroveFormatsWindow>();
    w->gAuthenticatedShell4->KillYourself();
  }
  // Hands a line straight to the shell's handler, so no process and no line ending are involved.
  void Line(const std::string& line) { w->gAuthenticatedShell4_GotLine(line); }
  // In the custom list column 0 holds the name and column 1 the extension, which is empty for a
  // format without one.
  static std::vector<std::string> Rows(fw::ListBox& list, int column = 0) {
    std::vector<std::string> r;
    for (int i = 0; i < list.ListCount(); ++i) r.push_back(list.Cell(i, column));
    return r;
  }
  // The two lists run in parallel: body i belongs to name i. Opening a window reads the store from
  // disk, so a test calls this before OpenQuiet.
  void Store(const std::vector<std::string>& names, const std::vector<std::string>& bodies) {
    F::Retrove_CustomTypesName = names;
    F::Retrove_CustomTypesData = bodies;
    F::Retrove_PutCustomTypesData();
  }
  std::string Sample(const std::string& name, const std::string& bytes) {
    const fs::path p = root / "samples" / name;
    WriteFile(p, bytes);
    return p.string();
  }
  // Calls the drop handler directly, then runs the event loop briefly so that work the window put
  // off can finish before the caller looks.
  void Drop(const std::vector<std::string>& paths) {
    std::vector<fs::path> items(paths.begin(), paths.end());
    w->Event_DropObject(items, 0);
    fwtest::RunFor(30);
  }

  fs::path staging;
  std::unique_ptr<testsupport::DialogAnswerer> dialogs;
  // A dialog may be noted some time after the call that caused it, so a test that expects a
  // message waits with RunUntil before it reads this.
  std::vector<std::string> messages;
  std::shared_ptr<DriveRetroveFormatsWindow> w;
};

// Keeps the low byte of each draw, so NUL and non-ASCII bytes occur as well. The tests seed
// mt19937 with fixed numbers, and its sequence is set by the standard, so a run can be repeated
// with the same bytes.
std::string Random(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST_F(FormatsWindow, ListsTheScannersBuiltInFormats) {
  // What the scanner itself lists.
  std::vector<std::string> expected;
  {
    // The braces end this scanner before the window starts its own.
    PtyScanner s(kResources + "/Carvelight");
    s.AwaitPrompt();
    s.WriteLine("-x 11111 -e disk -a " + kResources + "/CarvelightKinds// -z");
    // Fields are counted from 1: in "Carvetell,0,FileType,PNG" field 4 is PNG. The Start and End
    // lines are of another kind and drop out.
    for (const auto& l : s.Until("Carvetell,0,TypesList,End"))
      if (carvetell::Classify(l) == carvetell::LineKind::FileType)
        expected.emplace_back(carvetell::Field(l, 4));
    s.Signal(SIGTERM);
    s.Wait();
  }
  ASSERT_GT(expected.size(), 3u);
  // The window sorts its rows without regard to case, so the expected names need the same order
  // before the two lists can be compared.
  std::sort(expected.begin(), expected.end(), fw::CaseLess());

  w = fw::New<DriveRetroveFormatsWindow>();
  // Rows alone aren't enough, since the first name would already satisfy that. The shell must have
  // stopped as well, so that the listing is whole.
  ASSERT_TRUE(fwtest::RunUntil(
      [&] { return w->ListBox2->ListCount() > 0 && !w->gAuthenticatedShell4->IsRunning(); }, 60000))
      << Log();
  EXPECT_EQ(Rows(*w->ListBox2), expected);
  EXPECT_TRUE(w->command.empty());
  // Run as the administrator, answered with the listing line.
  EXPECT_NE(Calls().find(kResources + "/Carvelight"), std::string::npos) << Calls();
  EXPECT_NE(Log().find("-x 11111 -e disk -a " + kResources + "/CarvelightKinds// -z"),
            std::string::npos);
  EXPECT_EQ(w->StaticText1->Text(), "Preparing to process 0 items.");
}

TEST_F(FormatsWindow, ListingLines) {
  OpenQuiet();
  Line("Carvetell,0,TypesList,Start");
  for (const char* t : {"PNG", "gif", "JPEG"}) Line(std::string("Carvetell,0,FileType,") + t);
  Line("Carvetell,0,Unrelated,BMP");
  Line("Carvetell,0,TypesList,Start");  // a second start empties the list again
  for (const char* t : {"TIFF", "bmp", "Zip"}) Line(std::string("Carvetell,0,FileType,") + t);
  Line("Carvetell,0,TypesList,");     // any other fourth field ends the listing
  Line("Carvetell,0,FileType,AIFF");  // before the timer fires: still listed
  EXPECT_EQ(Rows(*w->ListBox2), (std::vector<std::string>{"TIFF", "bmp", "Zip", "AIFF"}));
  // The end line only leads to the sort, which comes later from a timer. Row 0 changing from
  // "TIFF" to "AIFF" shows that it has run.
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->ListBox2->Cell(0, 0) == "AIFF"; }));
  // Case is ignored here; by byte value "bmp" would come last, after "Zip".
  EXPECT_EQ(Rows(*w->ListBox2), (std::vector<std::string>{"AIFF", "bmp", "TIFF", "Zip"}));
}

TEST_F(FormatsWindow, ChoicesOnClose) {
  // Each list counts by itself. A list with no selected row gives all its names, one with a
  // selection gives just the selected ones, and custom names come before built-in ones. So
  // built-in rows {0, 2} yield Alpha and Beta from the untouched custom list, then GIF and PNG.
  struct Case {
    const char* what;
    std::vector<int> custom, builtIn;
    std::vector<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {"nothing selected: every name", {}, {}, {"Alpha", "Beta", "GIF", "JPEG", "PNG"}},
      {"built-in rows only", {}, {0, 2}, {"Alpha", "Beta", "GIF", "PNG"}},
      {"custom rows only", {1}, {}, {"Beta", "GIF", "JPEG", "PNG"}},
      {"both", {0}, {1}, {"Alpha", "JPEG"}},
  };
  for (const auto& c : cases) {
    // The second body has no "ext:" field, which is why its extension column is expected to be
    // empty below.
    Store({"Alpha", "Beta"}, {"ext:a\ridtype: idfrom:0 id:aa\r", "idtype: idfrom:0 id:bb\r"});
    OpenQuiet();
    Line("Carvetell,0,TypesList,Start");
    for (const char* t : {"PNG", "GIF", "JPEG"}) Line(std::string("Carvetell,0,FileType,") + t);
    Line("Carvetell,0,TypesList,End");
    // The row numbers in the cases mean the sorted list: GIF 0, JPEG 1, PNG 2. Before the timer
    // sorts, row 0 is still PNG and a selection would hit the wrong format.
    ASSERT_TRUE(fwtest::RunUntil([&] { return w->ListBox2->Cell(0, 0) == "GIF"; }));
    EXPECT_EQ(Rows(*w->ListBox1, 1), (std::vector<std::string>{"a", ""})) << c.what;
    for (int r : c.custom) w->ListBox1->Selected(r, true);
    for (int r : c.builtIn) w->ListBox2->Selected(r, true);
    w->PushButton1->Push();
    // The button's close needs a turn of the event loop before the window counts as closed.
    fwtest::RunFor(20);
    EXPECT_FALSE(w->IsOpen()) << c.what;
    // The names of the case before are still in the global when the next window closes, so this
    // also shows that closing replaces the list and doesn't add to it.
    EXPECT_EQ(F::retroveformats, c.chosen) << c.what;
    w.reset();
  }
  // Closed before any listing: only the custom names.
  Store({"Alpha"}, {"idtype: idfrom:0 id:aa\r"});
  OpenQuiet();
  w->Close();
  // Close fills the list before it returns, so no event loop turn is needed here. The listing
  // never started, so the built-in side adds nothing.
  EXPECT_EQ(F::retroveformats, std::vector<std::string>{"Alpha"});
}

TEST_F(FormatsWindow, RenamesAreCleanedAndStored) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // An empty name keeps the old one, and a name of dots alone becomes "Unknown". Commas and
  // non-ASCII characters turn into dots before runs of dots shrink to one: "a,.b" becomes "a..b"
  // and then "a.b".
  const Case cases[] = {
      {"Viewer glx", "Viewer glx"},
      {"", "Old"},
      {"....", "Unknown"},
      {"a...b..c", "a.b.c"},
      {"Caf\xc3\xa9", "Caf."},
      {"x.\xc3\xa9", "x."},
      // The scanner reports a ',' in a name as '.'.
      {"Viewer, glx", "Viewer. glx"},
      {"a,.b", "a.b"},
  };
  for (const auto& c : cases) {
    Store({"Old", "Other"}, {"ext:o\r", "ext:p\r"});
    OpenQuiet();
    w->ListBox1->Cell(0, 0, c.typed);
    // Setting the cell stands in for typing; it is this handler that cleans the text, puts it back
    // in the cell and saves.
    w->ListBox1_CellLostFocus(0, 0);
    EXPECT_EQ(w->ListBox1->Cell(0, 0), c.stored) << c.typed;
    // Reads the lists back from the store, so the check covers what was saved and not just what is
    // in memory. The neighbour "Other" must come through unchanged.
    F::Retrove_GetCustomTypesData();
    EXPECT_EQ(F::Retrove_CustomTypesName, (std::vector<std::string>{c.stored, "Other"})) << c.typed;
    w->CloseNow();
    w.reset();
  }
}

TEST_F(FormatsWindow, CustomListKeys) {
  Store({"A", "B", "C"}, {"ext:a\r", "ext:b\r", "ext:c\r"});
  OpenQuiet();
  // ':' and '/' are answered with true, while the letter and Backspace below get false.
  EXPECT_TRUE(w->ListBox1_KeyDown(":"));
  EXPECT_TRUE(w->ListBox1_KeyDown("/"));
  w->ListBox1->Selected(1, true);
  // Backspace (0x08) removes the selected row, and the name and body at that index have to go
  // together. Were only one removed, "C" would end up with the body of "B".
  EXPECT_FALSE(w->ListBox1_KeyDown("\x08"));
  EXPECT_EQ(Rows(*w->ListBox1), (std::vector<std::string>{"A", "C"}));
  F::Retrove_GetCustomTypesData();
  EXPECT_EQ(F::Retrove_CustomTypesName, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(F::Retrove_CustomTypesData, (std::vector<std::string>{"ext:a\r", "ext:c\r"}));
  // "A" selects every row; the custom list takes one selection, so the last
  // row stays selected and Backspace removes it. The store follows.
  w->GetFiles();
  EXPECT_FALSE(w->ListBox1_KeyDown("A"));
  EXPECT_TRUE(w->ListBox1->Selected(1));
  EXPECT_FALSE(w->ListBox1_KeyDown("\x08"));
  EXPECT_EQ(Rows(*w->ListBox1), std::vector<std::string>{"A"});
  F::Retrove_GetCustomTypesData();
  EXPECT_EQ(F::Retrove_CustomTypesName, std::vector<std::string>{"A"});
}

TEST_F(FormatsWindow, SampleListTakesAndRefuses) {
  OpenQuiet();
  std::mt19937 rng(1);
  // The first sample sets the extension for those that follow, and later ".glx" files match it
  // because case is ignored. 257 bytes is just enough: the 256-byte files further down are
  // refused.
  const std::string first = Sample("a.GLX", Random(rng, 257));
  Drop({first});
  EXPECT_TRUE(messages.empty());
  // One drop of refused and accepted files: the accepted listed, then each
  // reason once, in the order extension, duplicate, size.
  std::string dupHead = Random(rng, 8192);
  // This file and e.glx share their first 8192 bytes and differ after that, in length too. The
  // later one still counts as a duplicate, so it is the head of a file that decides.
  const std::string held = Sample("b.glx", dupHead + "one");
  Drop({held});
  // Of the six, c and g have the wrong extension, e repeats the head of b, and f and h are too
  // small, which leaves d. Five refusals give three messages, one for each reason.
  Drop({Sample("c.png", Random(rng, 400)), Sample("d.glx", Random(rng, 300)),
        Sample("e.glx", dupHead + "two, differs later"), Sample("f.glx", Random(rng, 256)),
        Sample("g.png", Random(rng, 400)), Sample("h.glx", Random(rng, 256))});
  EXPECT_EQ(Rows(*w->ListBox3), (std::vector<std::string>{"a.GLX", "b.glx", "d.glx"}));
  ASSERT_TRUE(fwtest::RunUntil([&] { return messages.size() >= 3; }));
  EXPECT_EQ(messages, (std::vector<std::string>{L::kText_CannotAddExtentionsMismatch(),
                                                L::kText_CannotAddDuplicates(),
                                                L::kText_CannotAddSmallFiles()}));
  messages.clear();
  // A folder stops the drop; files before it stay.
  fs::create_directories(root / "samples" / "bundle.glx");
  Drop({Sample("i.glx", Random(rng, 500)), (root / "samples" / "bundle.glx").string(),
        Sample("j.glx", Random(rng, 500))});
  // Three samples were held and i.glx makes four. The drop ends at the folder, so j.glx is never
  // taken, though it would pass by itself. The folder's name ends in ".glx", so its extension
  // can't be the reason.
  EXPECT_EQ(w->ListBox3->ListCount(), 4);
  ASSERT_TRUE(fwtest::RunUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0], L::kText_RetroveFilesNotBundles());
}

TEST_F(FormatsWindow, FileOpenTakesOneFile) {
  OpenQuiet();
  std::mt19937 rng(5);
  std::optional<fs::path> answer = Sample("k.glx", Random(rng, 300));
  // The hook answers in place of the file dialog. It captures answer by reference, so assigning a
  // new value below changes what the next FileOpen gets.
  fw::DialogHook = [&](const fw::DialogRequest&) { return answer; };
  w->HandleMenu("FileOpen");
  EXPECT_EQ(Rows(*w->ListBox3), std::vector<std::string>{"k.glx"});
  answer = root / "samples";  // a folder
  w->HandleMenu("FileOpen");
  answer = std::nullopt;  // cancelled
  w->HandleMenu("FileOpen");
  // The hook is global and refers to a local variable, so it must be gone before this test
  // returns.
  fw::DialogHook = nullptr;
  EXPECT_EQ(Rows(*w->ListBox3), std::vector<std::string>{"k.glx"});
  ASSERT_TRUE(fwtest::RunUntil([&] { return !messages.empty(); }));
  // One message for three calls: the folder is refused with a reason, while the accepted file and
  // the cancelled dialog stay silent.
  EXPECT_EQ(messages, std::vector<std::string>{L::kText_RetroveFilesNotBundles()});
}

TEST_F(FormatsWindow, SampleCountsAndTheProcessButton) {
  OpenQuiet();
  std::mt19937 rng(2);
  std::vector<std::string> files;
  // These names have no extension, so they agree with one another. With 300 random bytes they are
  // also over the size limit and differ at the head, so none is refused.
  for (int i = 0; i < 12; ++i) files.push_back(Sample(std::to_string(i), Random(rng, 300)));
  Drop(std::vector<std::string>(files.begin(), files.begin() + 9));
  EXPECT_EQ(w->StaticText1->Text(), "Preparing to process 9 items.");
  // Ten samples are needed, and 10 - 9 leaves 1. With twelve the text stops at 0 and doesn't go
  // below it.
  EXPECT_EQ(w->StaticText2->Text(), "1 more files needed");
  EXPECT_FALSE(w->PushButton2->Enabled());
  Drop(std::vector<std::string>(files.begin() + 9, files.end()));
  EXPECT_EQ(w->StaticText1->Text(), "Preparing to process 12 items.");
  EXPECT_EQ(w->StaticText2->Text(), "0 more files needed");
  // The bar stops at its maximum of ten although twelve samples are held.
  EXPECT_EQ(w->ProgressBar1->Value(), 10);
  EXPECT_EQ(w->ProgressBar1->Maximum(), 10);
  EXPECT_TRUE(w->PushButton2->Enabled());
  // Removing samples below ten leaves Process enabled.
  w->ListBox3->Selected(0, true);
  w->ListBox3_KeyDown("\x08");
  w->ListBox3->Selected(0, true);
  w->ListBox3_KeyDown("\x08");
  w->ListBox3->Selected(0, true);
  w->ListBox3_KeyDown("\x08");
  // Three single removals take twelve down to nine. The dropped files must shrink along with the
  // rows, because the learner works from FileDropped.
  EXPECT_EQ(w->FileDropped.size(), 9u);
  EXPECT_EQ(w->StaticText2->Text(), "1 more files needed");
  EXPECT_TRUE(w->PushButton2->Enabled());
  EXPECT_TRUE(messages.empty());
}

TEST_F(FormatsWindow, ToolOutputBecomesAnEntry) {
  OpenQuiet();
  std::mt19937 rng(3);
  // Put in directly, so that addtodb can be tried with one sample, without the ten that the window
  // asks for.
  w->FileDropped.push_back(sys::GetFolderItem(Sample("x.abc", Random(rng, 400))));
  // Lines as they come from the terminal, one split between deliveries; bad
  // identifiers are not taken.
  w->shellDataProcess("CarvelightMotifs,progress,42\r\ncarvelightmotifs,SOFIdentifier,1,0,4,47");
  // "zz" isn't hexadecimal, so this identifier is dropped.
  w->shellDataProcess("4c4d58\r\nCarvelightMotifs,SOFIdentifier,2,8,2,zz\r\n");
  // The two bytes 0102 are well formed and match their announced length; it is the offset 99999999
  // that gets the line refused.
  w->shellDataProcess("CarvelightMotifs,SOFIdentifier,3,99999999,2,0102\r\n");
  w->shellDataProcess("Other,SOFIdentifier,1,0,1,ff\r\nCarvelightMotifs,EOFIdentifier,1,2,3,");
  w->shellDataProcess("45 4e44\r\n");
  EXPECT_EQ(w->ProgressBar1->Value(), 42);
  // One of the four start lines is left: the others had bad hex digits, an offset out of range, or
  // another tool's name.
  EXPECT_EQ(w->SOFIdentifierBytes, std::vector<std::string>{"474c4d58"});
  // The space inside the identifier is kept as it came, and it goes into the stored entry in the
  // same form.
  EXPECT_EQ(w->EOFIdentifierBytes, std::vector<std::string>{"45 4e44"});
  // "Unknown" is already taken, so a new entry that falls back on that name has to get a number.
  F::Retrove_CustomTypesName = {"Unknown"};
  F::Retrove_CustomTypesData = {"ext:u\r"};
  w->addtodb();
  ASSERT_EQ(F::Retrove_CustomTypesName.size(), 2u);
  const std::string name = F::Retrove_CustomTypesName[1];
  EXPECT_TRUE(name == "Unknown 1" || fw::EndsWith(name, " abc")) << name;
  // The extension comes from the sample x.abc. The start line's offset 0 becomes idfrom:0 and the
  // end line's 2 becomes idextra:2. Each field ends with a carriage return, on which the scanner's
  // format description depends.
  EXPECT_EQ(F::Retrove_CustomTypesData[1],
            "ext:abc\rmax:2048\rapp:Gleanmaster\ridtype: idfrom:0 id:474c4d58\r"
            "idlast: idextra:2\r\t\tidto:-1\r\t\tid:45 4e44\r");
  // A successful entry uses up both the samples and the identifiers, so that nothing of this
  // format leaks into the next one learned.
  EXPECT_TRUE(w->FileDropped.empty());
  EXPECT_TRUE(w->SOFIdentifierBytes.empty());
  // Nothing found: the message, no entry, the samples stay.
  w->FileDropped.push_back(sys::GetFolderItem(Sample("y.abc", Random(rng, 400))));
  // The call above emptied the identifiers and no tool output has come since, so there is no
  // pattern to make an entry from.
  w->addtodb();
  EXPECT_EQ(F::Retrove_CustomTypesName.size(), 2u);
  EXPECT_EQ(w->FileDropped.size(), 1u);
  ASSERT_TRUE(fwtest::RunUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0], L::kText_UnableToDetermineCommonPattern());
}

TEST_F(FormatsWindow, LearnedFormatIsFoundAndRecoveredByTheScanner) {
  OpenQuiet();
  std::mt19937 rng(4);
  // The length is given because the last byte is NUL; built from the literal alone, the string
  // would stop after five bytes.
  const std::string magic("GLMX\x01\x00", 6);
  std::vector<std::string> paths;
  // The samples have just the six leading and four trailing bytes in common by design. The middles
  // are random and between 500 and 20499 bytes long, so no other position should agree across all
  // twelve.
  for (int i = 0; i < 12; ++i)
    paths.push_back(Sample("sample " + std::to_string(i) + ".glx",
                           magic + Random(rng, 500 + rng() % 20000) + "XEND"));
  Drop(paths);
  ASSERT_TRUE(w->PushButton2->Enabled());
  w->PushButton2->Push();
  // The samples are cleared when an entry is made and stay when no pattern is found, so an empty
  // list means that learning succeeded.
  ASSERT_TRUE(fwtest::RunUntil([&] { return w->FileDropped.empty(); }, 30000)) << Log();
  fwtest::RunFor(50);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(F::Retrove_CustomTypesName.size(), 1u);
  const std::string name = F::Retrove_CustomTypesName[0];
  EXPECT_EQ(Rows(*w->ListBox1), std::vector<std::string>{name});
  EXPECT_EQ(Rows(*w->ListBox1, 1), std::vector<std::string>{"glx"});
  // All six shared bytes must be learned, with the 00 at the end included.
  EXPECT_NE(F::Retrove_CustomTypesData[0].find("idtype: idfrom:0 id:474c4d580100\r"),
            std::string::npos);
  EXPECT_FALSE(w->PushButton2->Enabled());
  EXPECT_EQ(w->ProgressBar1->Maximum(), 10);

  // A new file of the kind, on an image among other bytes.
  const std::string wanted = magic + Random(rng, 7777) + "XEND";
  const std::string image = (root / "image.img").string();
  {
    std::string bytes = Random(rng, 1 << 20);
    // 200704 is 392 * 512, a multiple of the -b value given to the scanner. replace swaps as many
    // bytes as it puts in, so the image keeps the 1048576 bytes that -l names.
    bytes.replace(200704, wanted.size(), wanted);
    WriteFile(image, bytes);
  }
  // The scanner gets the very file that the window saved, so the run below tests the stored form
  // and not the lists in memory.
  const std::string store = F::FS_GetPatternTypes()->Path();
  ASSERT_TRUE(fs::exists(store));
  const std::string kinds = kResources + "/CarvelightKinds//";
  PtyScanner s(kResources + "/Carvelight");
  std::vector<carvetell::FoundFile> found;
  for (const auto& l :
       s.Run("-v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kinds + " -c " + store + "//",
             "-d " + image + "//"))
    if (carvetell::Classify(l) == carvetell::LineKind::FileFound)
      found.push_back(carvetell::ParseFound(l));
  // Random bytes may happen to look like some built-in format, so the find is picked by the
  // learned name and not by being the first.
  auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.type == name; });
  ASSERT_NE(it, found.end()) << "no find of the learned format";
  EXPECT_EQ(it->start, 200704u);
  // The find runs through the end of "XEND": 6 + 7777 + 4 = 7787 bytes.
  EXPECT_EQ(it->length, wanted.size());
  EXPECT_EQ(it->ext, "glx");

  const std::string out = (root / "out").string() + "/";
  fs::create_directories(out);
  std::vector<carvetell::FoundFile> got;
  // The same scanner takes a second command. It is now pointed at the one find, by its offset,
  // length and format name, and given a folder to write the file to.
  for (const auto& l :
       s.Run("-b 512 -x 11111 -e disk -a " + kinds + " -c " + store + "// -o 200704 -f 7 -l " +
                 std::to_string(wanted.size()) + " -h " + name + "//  -p " + out + "//",
             "-d " + image + "//"))
    if (carvetell::Classify(l) == carvetell::LineKind::FileFound)
      got.push_back(carvetell::ParseFound(l));
  ASSERT_EQ(got.size(), 1u);
  // The recovered file has to match byte for byte, so a cut tail or trailing image bytes would
  // fail here.
  EXPECT_EQ(ReadFile(got[0].path), wanted);
  s.WriteLine("q");
  s.Wait();
}

// A name that held ',' would never match the scanner's finds, and the
// scan would drop them all.
TEST_F(FormatsWindow, ARenamedFormatStillMatchesTheScannersFinds) {
  // The same kind of body the learner makes: 474c4d580100 is the head "GLMX" 01 00, and 58454e44
  // is "XEND".
  Store({"Glx"}, {"ext:glx\rmax:2048\rapp:Gleanmaster\ridtype: idfrom:0 id:474c4d580100\r"
                  "idlast: idextra:0\r\t\tidto:-1\r\t\tid:58454e44\r"});
  OpenQuiet();
  w->ListBox1->Cell(0, 0, "My, glx");
  w->ListBox1_CellLostFocus(0, 0);
  // With its row selected, the renamed format is the one chosen on closing. No built-in names were
  // listed in this window, so none are added.
  w->ListBox1->Selected(0, true);
  w->Close();
  ASSERT_EQ(F::retroveformats, std::vector<std::string>{"My. glx"});

  std::mt19937 rng(6);
  const std::string wanted = std::string("GLMX\x01\x00", 6) + Random(rng, 3000) + "XEND";
  std::string bytes = Random(rng, 1 << 20);
  // 65536 is 128 * 512, again a multiple of the -b value.
  bytes.replace(65536, wanted.size(), wanted);
  const std::string image = (root / "image.img").string();
  WriteFile(image, bytes);
  PtyScanner s(kResources + "/Carvelight");
  std::vector<carvetell::FoundFile> found;
  for (const auto& l : s.Run("-v -o 0 -l 1048576 -b 512 -x 11111 -e disk -a " + kResources +
                                 "/CarvelightKinds// -c " + F::FS_GetPatternTypes()->Path() + "//",
                             "-d " + image + "//"))
    if (carvetell::Classify(l) == carvetell::LineKind::FileFound)
      found.push_back(carvetell::ParseFound(l));
  s.WriteLine("q");
  s.Wait();
  // Looked up by position and not by name, so that a find reported under a different name shows up
  // in the next check as a mismatch.
  auto it =
      std::find_if(found.begin(), found.end(), [](const auto& f) { return f.start == 65536; });
  ASSERT_NE(it, found.end());
  EXPECT_EQ(it->type, "My. glx");
  // The answer rests on the names chosen when the window closed above, so this fails if the stored
  // name and the reported one ever differ.
  EXPECT_TRUE(F::Retrove_FormatIsKept(it->type)) << "the scan keeps the renamed format's finds";
}

// A store the reader refused is never written over: not by the window's
// saves, not when it closes; the user is told once.
TEST_F(FormatsWindow, ARefusedStoreSurvivesTheWindow) {
  const std::string key = sys::InstallationSetting("FormatsKey");
  const fs::path file = staging / "CarvelightMotifKinds";
  // Saved properly first, so that there is a real store to damage.
  Store({"Good"}, {"ext:g\ridtype: idfrom:0 id:ab\r"});
  std::string damaged = ReadFile(file);
  // Flips a single bit in the middle; the length stays as it was.
  damaged[damaged.size() / 2] ^= 0x01;
  // Three ways to be refused: one bit changed, text encrypted under a different key, and 4194305
  // bytes, one more than 4 MiB.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"damaged", damaged},
      {"another key",
       cipher::AESEncode("filetype:\rname:X\rext:x\r\r", "12345678901234567890123456789012")},
      {"larger than the scanner reads", std::string((4 << 20) + 1, 'x')},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    // Written before the window opens, since that is when the store is read.
    WriteFile(file, bytes);
    messages.clear();
    OpenQuiet();
    // None of a refused store is shown, which is why a save from here would replace the user's
    // formats with an empty list.
    EXPECT_EQ(w->ListBox1->ListCount(), 0);
    ASSERT_TRUE(fwtest::RunUntil([&] { return !messages.empty(); }));
    // A rename-like save, a key in the list, and the close all save.
    w->SaveData();
    w->ListBox1_KeyDown("x");
    w->Close();
    // Leaves time for a second message, so that the exact comparison below proves the user was
    // told once for three attempts to save.
    fwtest::RunFor(100);
    // The message text holds "XXX" where the path of the store goes.
    EXPECT_EQ(messages, std::vector<std::string>{fw::ReplaceAll(L::kText_CustomFormatsUnreadable(),
                                                                "XXX", file.string())});
    EXPECT_EQ(ReadFile(file), bytes) << "the file is left as it is";
    w.reset();
  }
}

TEST_F(FormatsWindow, AStoreTooLargeForTheScannerIsNotSavedAndSaysSo) {
  Store({"Kept"}, {"ext:k\r"});
  const std::string before = ReadFile(staging / "CarvelightMotifKinds");
  OpenQuiet();
  // With "Kept" this makes 1002 formats. Names and bodies grow together, so the refusal is about
  // size and not about lists of unequal length.
  for (int i = 0; i < 1001; ++i) {
    F::Retrove_CustomTypesName.push_back("F" + std::to_string(i));
    F::Retrove_CustomTypesData.push_back("ext:" + std::to_string(i) + "\r");
  }
  w->ListBox1_KeyDown("x");  // every key in the custom list saves
  ASSERT_TRUE(fwtest::RunUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, std::vector<std::string>{L::kText_CustomFormatsTooLarge()});
  // The earlier store must survive whole: a save that cut the list short or emptied the file first
  // would lose "Kept".
  EXPECT_EQ(ReadFile(staging / "CarvelightMotifKinds"), before);
  // Closing saves again: refused again, and said again.
  w->Close();
  ASSERT_TRUE(fwtest::RunUntil([&] { return messages.size() >= 2; }));
  EXPECT_EQ(messages[1], L::kText_CustomFormatsTooLarge());
  EXPECT_EQ(ReadFile(staging / "CarvelightMotifKinds"), before);
}

TEST_F(FormatsWindow, ASampleRowDragsOutAsItsFile) {
  OpenQuiet();
  // The row's place on screen is needed below, so the window has to be shown and laid out.
  w->Show();
  std::mt19937 rng(7);
  const std::vector<std::string> files = {Sample("one.glx", Random(rng, 400)),
                                          Sample("two.glx", Random(rng, 400))};
  Drop(files);
  ASSERT_EQ(w->ListBox3->ListCount(), 2);
  std::vector<QList<QUrl>> dragged;
  testsupport::ScopedValue drag(fw::ListBox::DragHook,
                                [&](const QMimeData& data) { dragged.push_back(data.urls()); });
  auto* view = qobject_cast<QTreeView*>(w->ListBox3->Widget());
  ASSERT_NE(view, nullptr);
  // Item views take mouse events on their viewport, and visualRect gives its rectangle in the
  // viewport's coordinates, so the events are sent there.
  QWidget* port = view->viewport();
  // Row 1 is two.glx; using the second row shows that the pressed row is dragged and not simply
  // the first.
  const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    // buttons is the state after the event, so a release passes NoButton while a press passes the
    // left button.
    QMouseEvent e(type, p, port->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &e);
  };
  // A click without moving drags nothing; press, move and the row goes.
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  EXPECT_TRUE(dragged.empty());
  send(QEvent::MouseButtonPress, at, Qt::LeftButton);
  // 40 pixels is well beyond Qt's default start distance of 10, below which a move still counts as
  // part of a click.
  send(QEvent::MouseMove, at + QPoint(40, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at + QPoint(40, 0), Qt::NoButton);
  ASSERT_EQ(dragged.size(), 1u);
  ASSERT_EQ(dragged[0].size(), 1);
  EXPECT_EQ(dragged[0][0], QUrl::fromLocalFile(QString::fromStdString(files[1])));
  EXPECT_EQ(w->ListBox3->ListCount(), 2) << "the sample stays in the list";
}

}  // namespace
