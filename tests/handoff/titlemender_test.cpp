// Names from the content of real files made by common tools, and the
// renaming of a folder tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QScreen>
#include <random>

#include "TitlemenderWindow.h"
#include "handoff_support.h"
#include "helper_run.h"
#include "metadata.h"
#include "name_worker.h"
#include "renamer.h"
#include "samples.h"

using namespace handofftest;
namespace tmd = titlemender;

namespace {

// The name the content of a file suggests, read as the renamer reads it.
std::string NameOf(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  // This text matches no expected name. An empty string would let a sample that is missing pass as
  // one without a name, such as plain.png.
  if (fd < 0) return "(cannot open)";
  // The descriptor gives the content only, so the file's name is passed beside it.
  const std::string name = tmd::ProposeBaseName(fd, p.filename().string());
  ::close(fd);
  return name;
}

// All tests share the samples in `made`, built once for the suite. A test that renames or damages
// files therefore works on copies in a folder of its own under `dir->root`; a changed or added
// file in `made` would alter the results of the tests after it.
class Titlemender : public SampleSuite {};

TEST_F(Titlemender, NamesComeFromEachKindOfMetadata) {
  // Pictures give date, time and model, without the make. Audio gives artist and title, with a
  // track number between them padded to two digits, so 5 becomes "05". Slashes and colons turn
  // into dashes, as in "AC-DC - Back- In Black", but the colons of a time become dots. An empty
  // name means that the content suggests none.
  const std::pair<const char*, const char*> cases[] = {
      {"canon.jpg", "2021-07-04 15.30.12 Canon EOS 5D"},
      {"nikon.tif", "2019-01-02 03.04.05 NIKON D750"},
      {"v2.mp3", "The Artist - Great Song"},
      {"v1.mp3", "Old Artist - Old Song"},
      {"utf8.mp3", "Zoë - Café Ünïcode"},
      {"slash.mp3", "AC-DC - Back- In Black"},
      {"a.flac", "Flac Artist - Flac Title"},
      {"a.ogg", "Ogg Artist - Ogg Title"},
      {"track.mp3", "Band - 05 - Intro"},
      {"a.opus", "Opus Artist - Opus Title"},
      {"a.m4a", "M4A Artist - 03 - M4A Title"},
      {"doc.pdf", "Quarterly Report (Draft)"},
      {"two.pdf", "Two Pages"},
      {"report.docx", "Budget 2024 & Plans"},
      {"notes.odt", "Meeting \xE4\xB8\xAD Notes"},
      {"plain.png", ""},
      {"picture.webp", ""},
      {"clip.mp4", ""},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(NameOf(made / file), name) << file;
}

TEST_F(Titlemender, DamagedFilesGiveNoNameAndNeverCrash) {
  // A fixed seed gives the same damage in every run, so a failure can be repeated.
  std::mt19937 random(7);
  const fs::path damaged = dir->root / "damaged";
  fs::create_directories(damaged);
  for (const char* file :
       {"canon.jpg", "nikon.tif", "photo.heic", "v2.mp3", "utf8.mp3", "a.flac", "a.ogg", "a.opus",
        "a.m4a", "clip.mp4", "doc.pdf", "two.pdf", "report.docx", "notes.odt"}) {
    const std::string bytes = ReadFile(made / file);
    const fs::path copy = damaged / file;
    // Each variant overwrites the same copy, which keeps the sample's file name and ending. The
    // name is read in this process, so a crash in the reader ends the whole test program; the
    // expectation itself only checks that no slash gets into a name.
    const auto named = [&](const std::string& content) {
      WriteFile(copy, content);
      EXPECT_EQ(NameOf(copy).find('/'), std::string::npos) << file;
    };
    // Cut at half and random bytes over the middle; every cut of the first
    // 2 KiB, then random damage across the file.
    for (const auto& [how, content] : DamagedCopies(bytes, 3)) named(content);
    // The cuts lie three bytes apart and start with an empty file. A sample of 2048 bytes or more
    // gives 683 of them, the last at 2046.
    for (std::size_t n = 0; n < std::min<std::size_t>(bytes.size(), 2048); n += 3)
      named(bytes.substr(0, n));
    for (int round = 0; round < 300; ++round) {
      // Every round starts from the undamaged bytes, so damage does not add up. Positions may
      // repeat, so at most eight bytes differ.
      std::string noisy = bytes;
      for (int k = 0; k < 8; ++k)
        noisy[random() % noisy.size()] = static_cast<char>(random() & 0xFF);
      named(noisy);
    }
  }
}

TEST_F(Titlemender, NamesAreReadInAChildThatMayCrashOrHang) {
  const std::string titlemender = GLM_RESOURCES_DIR "/Titlemender.app/Contents/MacOS/Titlemender";
  // The result keeps two outcomes apart: nullopt when the child gave no answer, and an empty
  // string when it read the file and found no name.
  const auto ask = [](tmd::NameWorker& worker, const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    const auto name = worker.Name(fd, p.filename().string());
    ::close(fd);
    return name;
  };
  // The child gives the same names as this process, file after file.
  tmd::NameWorker real(titlemender, 60000);
  // plain.png is in the list for its empty name, which must arrive as an empty string and not as
  // nullopt.
  for (const char* file : {"canon.jpg", "v2.mp3", "a.m4a", "doc.pdf", "notes.odt", "plain.png"})
    EXPECT_EQ(ask(real, made / file), std::optional(NameOf(made / file))) << file;

  const auto [crashes, hangs] = WriteBadChildren(dir->root);
  // Three ways to fail: a child that dies by a signal, one that sleeps for 600 seconds, and a
  // program that cannot be started.
  for (const fs::path& program : {crashes, hangs, dir->root / "no such program"}) {
    // The limit is far below the real child's 60000, so the sleeping script does not hold up the
    // test.
    tmd::NameWorker worker(program.string(), 1000);
    EXPECT_EQ(ask(worker, made / "v2.mp3"), std::nullopt) << program;
    EXPECT_EQ(ask(worker, made / "v2.mp3"), std::nullopt) << program;  // a new child each time
  }

  // A run whose reader crashes on every file: each counts as failed, none is renamed.
  const fs::path out = dir->root / "crashing reader";
  fs::create_directories(out);
  fs::copy_file(made / "v2.mp3", out / "f1.mp3");
  fs::copy_file(made / "a.ogg", out / "f2.ogg");
  tmd::NameWorker crashing(crashes.string(), 20000);
  // The renamer gets its names through this function, which refers to `crashing`; the worker must
  // therefore outlive the renamer and is declared before it.
  tmd::FolderRenamer failing(
      [&](int fd, const std::string& name) { return crashing.Name(fd, name); });
  ASSERT_TRUE(failing.Open(out.string()));
  while (!failing.Finished()) failing.Step(1);
  // A failed file keeps its old name. The second run below depends on that, since it needs both
  // files still waiting to be renamed.
  EXPECT_EQ(failing.Summary().failed, 2);
  EXPECT_TRUE(fs::exists(out / "f1.mp3"));
  // The same files through the real child.
  tmd::FolderRenamer named([&](int fd, const std::string& name) { return real.Name(fd, name); });
  ASSERT_TRUE(named.Open(out.string()));
  while (!named.Finished()) named.Step(1);
  EXPECT_EQ(named.Summary().renamed, 2);
  EXPECT_TRUE(fs::exists(out / "The Artist - Great Song.mp3"));
}

TEST_F(Titlemender, DamagedFilesDoNotStopTheHelpersRun) {
  // The helper's own set-up: names read by its child, damaged copies of every sample.
  const fs::path out = dir->root / "damaged run";
  fs::create_directories(out);
  // Counted while writing, two copies for each sample: the 19 samples give 38 files.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(made)) {
    if (!entry.is_regular_file()) continue;
    for (const auto& [how, bytes] : DamagedCopies(ReadFile(entry.path()), 11)) {
      // The prefix keeps the two copies of a sample apart, and the ending stays as it was.
      WriteFile(out / (how + "-" + entry.path().filename().string()), bytes);
      ++files;
    }
  }
  TitlemenderWindow w;
  w.SetNameWorker(GLM_RESOURCES_DIR "/Titlemender.app/Contents/MacOS/Titlemender", 20000);
  std::optional<tmd::RenameSummary> summary;
  // Set before Start, which can report the end of a run before it returns, as it does for a folder
  // that cannot be opened.
  w.onFinished = [&](const tmd::RenameSummary& s) { summary = s; };
  w.Start(out.string());
  ASSERT_TRUE(fwtest::RunUntil([&] { return summary.has_value(); }, 240000));
  EXPECT_EQ(summary->examined, files);
  // Each examined file must end in exactly one of the three counts, so none is lost or counted
  // twice.
  EXPECT_EQ(summary->renamed + summary->unnamed + summary->failed, files);
  EXPECT_EQ(summary->failed, 0);  // the readers survived every copy
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(entry.path().filename().string().find('/'), std::string::npos);
}

TEST_F(Titlemender, CleanNameMakesSafeFileNames) {
  // Runs of spaces, tabs and line breaks become one space, and none stay at the ends. Dots go from
  // both ends, so a name can't start as a hidden file or climb to a parent folder. A slash inside
  // becomes a dash: "../../etc/passwd" ends as "etc-passwd".
  const std::pair<const char*, const char*> cases[] = {
      {"  a  b\tc ", "a b c"}, {"../../etc/passwd", "etc-passwd"}, {"...hidden", "hidden"},
      {"x\ny\rz", "x y z"},    {"dots at end...", "dots at end"},  {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tmd::CleanName(in), std::string(out)) << in;
  const std::string longName(300, 'a');
  // Without a second argument the limit is 120, counted in bytes.
  EXPECT_EQ(tmd::CleanName(longName).size(), 120u);
  // Cut on a character boundary.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
  // Each character here takes two bytes. Five bytes would split the third one, so two whole
  // characters, four bytes, remain.
  const std::string cut = tmd::CleanName(wide, 5);
  EXPECT_EQ(cut, "\xC3\xA9\xC3\xA9");
}

TEST_F(Titlemender, RenamesInsideTheTreeOnlyAndNeverOverwrites) {
  const fs::path out = dir->root / "recovered";
  const fs::path outside = dir->root / "outside";
  fs::create_directories(out / "Photos");
  fs::create_directories(outside);
  fs::copy_file(made / "v2.mp3", out / "f100.mp3");
  fs::copy_file(made / "v2.mp3", out / "f200.mp3");  // same tags: " 2"
  fs::copy_file(made / "canon.jpg", out / "Photos" / "f300.jpg");
  fs::copy_file(made / "doc.pdf", out / "f400.pdf");
  // Takes the name that f400.pdf will ask for, so that file must become "Quarterly Report (Draft)
  // 2.pdf". This one holds plain text and keeps its name.
  WriteFile(out / "Quarterly Report (Draft).pdf", "an earlier file of that name");
  fs::copy_file(made / "plain.png", out / "f500.png");
  fs::copy_file(made / "a.flac", outside / "tagged.flac");
  // Both links lead out of the tree to a file whose tags would give it a name. The link itself,
  // the linked folder and the file behind them must all stay as they are.
  fs::create_symlink(outside / "tagged.flac", out / "link.flac");
  fs::create_directory_symlink(outside, out / "linked folder");

  tmd::FolderRenamer r;
  ASSERT_TRUE(r.Open(out.string()));
  while (!r.Finished()) r.Step(2);
  // f100, f200, f300 and f400; f500.png has no name to offer.
  EXPECT_EQ(r.Summary().renamed, 4);

  std::vector<std::string> names;
  // By default this iterator does not enter linked folders, so tagged.flac is not listed here and
  // is checked on its own below.
  for (const auto& e : fs::recursive_directory_iterator(out))
    names.push_back(e.path().lexically_relative(out).string());
  // Directory order is not fixed. After sorting, "(Draft) 2.pdf" comes before "(Draft).pdf"
  // because a space sorts before a dot.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Photos", "Photos/2021-07-04 15.30.12 Canon EOS 5D.jpg",
                       "Quarterly Report (Draft) 2.pdf", "Quarterly Report (Draft).pdf",
                       "The Artist - Great Song 2.mp3", "The Artist - Great Song.mp3", "f500.png",
                       "link.flac", "linked folder"}));
  EXPECT_EQ(ReadFile(out / "Quarterly Report (Draft).pdf"), "an earlier file of that name");
  EXPECT_TRUE(fs::is_symlink(out / "link.flac"));
  EXPECT_TRUE(fs::exists(outside / "tagged.flac"));

  // A second run finds every file already named.
  tmd::FolderRenamer again;
  ASSERT_TRUE(again.Open(out.string()));
  while (!again.Finished()) again.Step(10);
  // The files ending in " 2" matter most here: their tags still suggest the name without the
  // number, yet they must not be renamed again.
  EXPECT_EQ(again.Summary().renamed, 0);
}

TEST_F(Titlemender, FolderGivenAsALinkIsRefused) {
  const fs::path real = dir->root / "real";
  fs::create_directories(real);
  fs::copy_file(made / "v2.mp3", real / "f1.mp3");
  fs::create_directory_symlink(real, dir->root / "alias");
  tmd::FolderRenamer r;
  // Only the path through the link is refused, although it leads to an ordinary folder with a file
  // that could be renamed.
  EXPECT_FALSE(r.Open((dir->root / "alias").string()));
  EXPECT_TRUE(fs::exists(real / "f1.mp3"));
}

}  // namespace

namespace {

TEST_F(Titlemender, WindowWorksInStepsAndSumsUp) {
  const fs::path out = dir->root / "window run";
  fs::create_directories(out);
  // Twenty files with the same tags ask for one name. The first gets it plain and the others get "
  // 2" to " 20", so finding number 20 below shows that none was overwritten.
  for (int i = 0; i < 20; ++i)
    fs::copy_file(made / "a.ogg", out / ("f" + std::to_string(i) + ".ogg"));
  WriteFile(out / "unknown.bin", "?");
  TitlemenderWindow w;
  int renamedEvents = 0;
  std::optional<tmd::RenameSummary> summary;
  w.onRenamed = [&](const std::string&, const std::string&) { ++renamedEvents; };
  w.onFinished = [&](const tmd::RenameSummary& s) { summary = s; };
  w.Start(out.string());
  // Start returns before the work is done; the steps run while RunUntil keeps the event loop
  // going.
  EXPECT_TRUE(w.Running());
  ASSERT_TRUE(fwtest::RunUntil([&] { return summary.has_value(); }, 20000));
  EXPECT_EQ(summary->renamed, 20);
  EXPECT_EQ(summary->unnamed, 1);
  EXPECT_EQ(renamedEvents, 20);
  EXPECT_TRUE(fs::exists(out / "Ogg Artist - Ogg Title 20.ogg"));
  EXPECT_EQ(w.StatusText().toStdString(),
            "Done. Renamed 20 of 21 files examined; 1 kept their names.");

  // Without this the first run's summary would satisfy the check below.
  summary.reset();
  w.Start((dir->root / "no such folder").string());
  // No event loop runs in between: for a folder that cannot be opened, onFinished is called inside
  // Start.
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(w.StatusText().contains("cannot be opened"));
}

}  // namespace

namespace {

TEST_F(Titlemender, WindowIsCentredAndShowsAllItsLines) {
  TitlemenderWindow w;
  const fs::path folder = dir->root /
                          "a folder whose name is long enough to wrap the status text "
                          "onto a second and a third line of the window";
  w.Start(folder.string());  // cannot be opened: the long text names it
  // Placed after Start has set the long text, so that the position suits the height which the
  // wrapped lines need.
  helperapp::PlaceOnScreen(w);
  w.show();
  ASSERT_TRUE(fwtest::RunUntil([&] { return w.isVisible(); }, 20000));
  const QRect room = w.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(w.geometry())) << w.geometry().y() << " " << w.geometry().height();
  // Two pixels either way allow for rounding when sizes are halved.
  EXPECT_LE(std::abs(w.geometry().center().x() - room.center().x()), 2);
  EXPECT_LE(std::abs(w.geometry().center().y() - room.center().y()), 2);
  // geometry() leaves out the window frame, so the content must begin below the top edge of the
  // free area.
  EXPECT_GT(w.geometry().top(), room.top());
  EXPECT_GE(w.height(), helperapp::NeededHeight(w));

  // A longer summary later: the window grows with it.
  fs::create_directories(dir->root / "short");
  bool finished = false;
  w.onFinished = [&](const tmd::RenameSummary&) { finished = true; };
  // Height with the wrapped text. The next run names a shorter path, and the window must not
  // become smaller for it.
  const int before = w.height();
  w.Start((dir->root / "short").string());
  ASSERT_TRUE(fwtest::RunUntil([&] { return finished; }, 20000));
  EXPECT_GE(w.height(), helperapp::NeededHeight(w));
  EXPECT_GE(w.height(), before);
}

}  // namespace
