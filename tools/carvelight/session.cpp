/*
 * Holds the dialogue with the calling program: it prompts for options and a source, then lists the
 * known formats, scans a range or a folder, or copies one extent out. Run() reads and checks the
 * option line and hands it to List() or Work(); Work() reads the source line and goes on to
 * ScanSource() or Extract(). The loaded formats, the progress counters and the bad-block count
 * outlive a single request, so repeated requests reuse the formats and progress adds up. A ticker
 * thread reports progress meanwhile and must be gone before EndRange() prints the final figures.
 */
#include "carvelight/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <thread>

#include "carvelight/chunk_reader.h"
#include "carvelight/engine.h"
#include "carvelight/file_writer.h"
#include "carvelight/folder_walk.h"
#include "carvelight/installation.h"
#include "carvetell/line_safety.h"
#include "carvetell/no_case.h"

namespace carve {
namespace {

using carvetell::FormatError;
using carvetell::FormatNotice;
using carvetell::OptionLine;
using carvetell::SourceLine;

constexpr std::size_t kMaxLine = 1u << 20;

using carvetell::EqualNoCase;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtOf(const Kind& k) {
  return k.ext.empty() ? "none" : k.ext;
}

// A file name must not make its found-file line end like a shell marker.
std::string SafeExt(std::string ext) {
  // The test line only has to end as the real one would; the added "_" changes that ending.
  if (!ext.empty() && !carvetell::IsSafeLine("Carvetell,0," + ext)) ext += "_";
  return ext;
}

bool HasControlBytes(const std::string& s) {
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return true;
  }
  return false;
}

std::string CategoryDigit(const Kind& k) {
  return std::to_string(static_cast<int>(k.category));
}

}  // namespace

namespace {
// Half the processors rounded up (the caller included), at most eight: the
// scanner runs at a raised priority beside the application, which must stay
// responsive.
unsigned Workers() {
  // With 8 processors this gives 4, so 3 workers beside the caller; from 15 on it stays at 7. One
  // or two processors, or an unknown count (0), give no workers.
  unsigned n = (std::thread::hardware_concurrency() + 1) / 2;
  return n > 1 ? std::min(n - 1, 7u) : 0;
}
}  // namespace

Session::Session(int in, int out, std::atomic<bool>* stop)
    : in_(in), stop_(stop), out_(out, stop), pool_(Workers()) {}

// Cuts the next line out of inBuf_, reading more only when no line end is held yet; bytes after
// the line end stay for the next call. False means a stop, the end of input or a read error, and a
// last line without a line end is then dropped.
bool Session::ReadLine(std::string* line) {
  bool tooLong = false;
  for (;;) {
    std::size_t nl = inBuf_.find('\n');
    if (nl != std::string::npos) {
      if (tooLong) {
        inBuf_.erase(0, nl + 1);
        *line = "\x01";  // refused below
        return true;
      }
      *line = inBuf_.substr(0, nl);
      inBuf_.erase(0, nl + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    // The start of an overlong line is thrown away here, so the buffer stays near 1 MiB; tooLong
    // then makes the rest go too, up to its line end, and the next line is read normally.
    if (inBuf_.size() > kMaxLine) {
      tooLong = true;
      inBuf_.clear();
    }
    if (stop_->load()) return false;
    char buf[4096];
    ssize_t n = ::read(in_, buf, sizeof buf);
    if (n > 0) {
      inBuf_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // Going round again tests the stop flag before the next read, which is how a signal ends a
    // waiting session.
    if (n < 0 && errno == EINTR) continue;
    return false;  // end of input, or EIO when the terminal went away
  }
}

int Session::Run() {
  std::string line;
  for (;;) {
    if (!out_.Line(carvetell::kOptionPrompt)) return 1;
    // End of input at this prompt is a normal end (0); after a stop request it counts as a failure
    // (1).
    if (!ReadLine(&line)) return stop_->load() ? 1 : 0;
    if (line == "\x01") {
      out_.Line(FormatError("option line too long"));
      continue;
    }
    if (line == "q" || line == "Q") {
      out_.Line(carvetell::FormatFinished());
      return 0;
    }
    OptionLine opt;
    std::string why;
    if (!carvetell::ParseOptionLine(line, &opt, &why)) {
      out_.Line(FormatError(why));
      continue;
    }
    if (opt.list) {
      List(opt);
      continue;
    }
    int kinds = (opt.scan ? 1 : 0) + (opt.direct ? 1 : 0);
    // Extraction has no switch of its own: a type or an output without a scan switch means it.
    bool extract = !opt.scan && !opt.direct && (opt.type || opt.output);
    if (kinds > 1) {
      out_.Line(FormatError("-v and -1 together"));
      continue;
    }
    if (!kinds && !extract) {
      out_.Line(FormatError("no -v, -1, -z, -h or -p: nothing to do"));
      continue;
    }
    // Extract() looks at the last character of the output path, so an empty path must not get past
    // here.
    if ((opt.direct || extract) && (!opt.output || opt.output->empty())) {
      out_.Line(FormatError("no output given with -p"));
      continue;
    }
    if (opt.output && HasControlBytes(*opt.output)) {
      out_.Line(FormatError("the output path holds control bytes"));
      continue;
    }
    Work(opt);
    // A bad source or a failed copy does not end the session; only a stop or a lost output does.
    if (stop_->load() || !out_.ok()) return 1;
  }
}

// Loads the format folder if it is not the one in memory, falling back to the folder beside the
// executable. Pointers from ActiveKinds() and KindNamed() point into builtIn_, so none may be kept
// across a reload.
bool Session::LoadBuiltIn(const OptionLine& opt) {
  std::string folder = opt.kinds ? *opt.kinds : std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || !IsFolder(folder)) {
    std::string fallback = ExecutableFolder() + "CarvelightKinds";
    // Remembering which missing folder led to the fallback keeps the notice from being repeated
    // for each request that names the same one.
    if (kindsLoaded_ && kindsFolder_ == fallback && fallbackFor_ == folder) return true;
    fallbackFor_ = folder;
    out_.Line(FormatNotice("format folder " +
                           (folder.empty() ? std::string("not given") : folder + " not found") +
                           "; using " + fallback));
    folder = fallback;
  }
  if (kindsLoaded_ && folder == kindsFolder_) return true;
  std::string error;
  builtIn_ = LoadKinds(folder, &error);
  LinkKinds(builtIn_);
  for (Kind& k : builtIn_)
    if (!k.walker && !k.walkerName.empty()) k.walker = FindWalker(k.walkerName);
  // An error is only reported: whatever LoadKinds() returned is used, and the folder counts as
  // loaded, so it is not tried again on the next request.
  if (!error.empty()) out_.Line(FormatNotice("format definitions: " + error));
  kindsFolder_ = folder;
  kindsLoaded_ = true;
  return true;
}

void Session::List(const OptionLine& opt) {
  LoadBuiltIn(opt);
  out_.Line(carvetell::FormatTypesListStart());
  std::set<std::string> seen;
  // Several definitions may share a name; it is listed once, at the place of the first.
  for (const Kind& k : builtIn_)
    if (seen.insert(k.name).second) out_.Line(carvetell::FormatFileType(k.name));
  out_.Line(carvetell::FormatTypesListEnd());
}

std::vector<const Kind*> Session::ActiveKinds(const OptionLine& opt) {
  LoadBuiltIn(opt);
  // The custom formats file is read again only when it changed, so a scan
  // of many extents reports a bad file once.
  std::string customPath = opt.custom ? *opt.custom : std::string();
  struct stat st {};
  // Modification time, size and inode together identify the file's state, so a file replaced by
  // another of equal size and time still shows by its inode. A missing file leaves the stamp
  // empty.
  std::string stamp;
  if (!customPath.empty() && ::stat(customPath.c_str(), &st) == 0)
    stamp = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
            std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
  if (customPath != customPath_ || stamp != customStamp_) {
    // Path and stamp are stored before loading, so a failed load is not retried until either
    // changes; the old set is dropped first and never outlives its file.
    customPath_ = customPath;
    customStamp_ = stamp;
    custom_.reset();
    if (!customPath.empty()) {
      std::string key = ReadFormatsKey(ExecutableFolder());
      auto set = std::make_unique<CustomKindSet>();
      std::string error;
      if (key.empty()) {
        out_.Line(FormatNotice("no formats key installed; custom formats not used"));
      } else if (!LoadCustomKinds(customPath, key, set.get(), &error)) {
        out_.Line(FormatNotice("custom formats not used: " + error));
      } else {
        custom_ = std::move(set);
      }
    }
  }
  // Every kind is looked for, so that found files are skipped whole; the
  // category filter decides what is reported.
  std::vector<const Kind*> kinds;
  // A definition whose walker name was not found cannot be measured, so it is left out.
  for (const Kind& k : builtIn_)
    if (k.walker) kinds.push_back(&k);
  if (custom_)
    for (const auto& k : custom_->kinds()) kinds.push_back(k.get());
  return kinds;
}

// Ignores case and prefers a built-in kind over a custom one of the same name. Null when neither
// has it, which Extract() allows for.
const Kind* Session::KindNamed(const std::string& name) const {
  for (const Kind& k : builtIn_)
    if (EqualNoCase(k.name, name)) return &k;
  if (custom_)
    for (const auto& k : custom_->kinds())
      if (EqualNoCase(k->name, name)) return k.get();
  return nullptr;
}

// base_ counts finished ranges and reached_ the current one. The lock keeps a reader from falling
// between the two updates at a range's end: with 100 done and a range of 50 finishing, it would
// see 150 + 50 instead of 150.
std::uint64_t Session::Progress() {
  std::lock_guard<std::mutex> lock(progressMu_);
  return base_ + reached_;
}

// Call with no ticker running: the closing line reads base_ without the lock, and a tick could
// print after it.
void Session::EndRange(std::uint64_t add) {
  {
    std::lock_guard<std::mutex> lock(progressMu_);
    base_ += add;
    reached_ = 0;
  }
  if (bad_.load() != badShown_.load()) {
    badShown_ = bad_.load();
    out_.Line(carvetell::FormatBadBlock(badShown_));
  }
  out_.Line(carvetell::FormatProgress(base_, files_));
}

void Session::Work(const OptionLine& opt) {
  if (!out_.Line(carvetell::kSourcePrompt)) return;
  std::string line;
  if (!ReadLine(&line)) {
    // The dialogue broke off between its two prompts, so the session is made to end with 1 rather
    // than prompt again.
    stop_->store(true);
    return;
  }
  SourceLine source;
  std::string why;
  if (!carvetell::ParseSourceLine(line, &source, &why)) {
    out_.Line(FormatError(why));
    return;
  }
  // Needed for extraction too, although the list is not used there: this call loads the kinds that
  // KindNamed() searches.
  std::vector<const Kind*> kinds = ActiveKinds(opt);
  bool extract = !opt.scan && !opt.direct;
  if (extract) {
    Extract(opt, source);
    return;
  }

  std::unique_ptr<OutputFolder> folder;
  if (opt.direct) {
    folder = OutputFolder::Open(*opt.output, &why);
    if (!folder) {
      out_.Line(FormatError("output folder: " + why));
      return;
    }
  }

  auto ticker = std::make_unique<Ticker>(out_, [this] {
    if (bad_.load() != badShown_.load()) {
      badShown_ = bad_.load();
      out_.Line(carvetell::FormatBadBlock(badShown_));
    }
    out_.Line(carvetell::FormatProgress(Progress(), files_));
  });
  auto finish = [&](std::uint64_t add) {
    // Destroying the ticker joins its thread, so no progress line can follow the final one.
    ticker.reset();
    EndRange(add);
  };

  if (source.folder && IsFolder(source.path)) {
    // Every file under the folder; "-o" and "-l" describe the folder item.
    WalkFolder(
        source.path,
        [&](const std::string& path, int fd, std::uint64_t size) {
          auto src = FileByteSource(fd, size);
          bool fatal = false;
          bool go = ScanSource(*src, path, 0, size, opt, kinds, folder.get(), &fatal);
          std::lock_guard<std::mutex> lock(progressMu_);
          // Each file's full size is added as it ends, so positions from the next file, which
          // start at 0 again, build on it. That is why finish() adds 0 below.
          base_ += size;
          reached_ = 0;
          return go;
        },
        [&](const std::string& skippedWhy) { out_.Line(FormatNotice("skipped: " + skippedWhy)); });
    finish(0);
    return;
  }

  std::unique_ptr<ByteSource> src = OpenByteSource(source.path, &why);
  if (!src) {
    out_.Line(carvetell::FormatFatal("cannot open the source: " + why));
    finish(0);
    return;
  }
  // Writing to the scanned device could overwrite the very data being looked for.
  if (folder && folder->IsOn(src->Device())) {
    out_.Line(FormatError("the output folder is on the source device"));
    finish(0);
    return;
  }
  const std::uint64_t size = src->Size();
  const std::uint64_t start = opt.offset;
  const std::uint64_t length = opt.length ? opt.length : (size > start ? size - start : 0);
  // Limiting the length to UINT64_MAX - start keeps the sum from wrapping. With size 1000 and
  // start 900, length 0 becomes 100 and a length of 500 is cut, both ending at 1000; a start past
  // the size gives an empty range.
  const std::uint64_t end =
      start >= size ? start : std::min(size, start + std::min(length, UINT64_MAX - start));
  bool fatal = false;
  ScanSource(*src, source.path, start, end, opt, kinds, folder.get(), &fatal);
  // Without a fatal error the whole requested length counts, even past the source's end: a request
  // for 500 bytes of which 100 exist moves progress by 500.
  finish(fatal ? reached_.load() : length);
}

// Scans [start, end) of one source, reporting files and, given a folder, writing them. The result
// says whether to go on with further sources; *fatal is set when reading failed and is otherwise
// left as it was.
bool Session::ScanSource(ByteSource& src, const std::string& sourceText, std::uint64_t start,
                         std::uint64_t end, const OptionLine& opt,
                         const std::vector<const Kind*>& kinds, OutputFolder* folder, bool* fatal) {
  if (start >= end) return true;
  ChunkReader reader(src, opt.EffectiveBlockSize(), &bad_);
  Engine engine(kinds, &pool_);
  ScanRange range{start, end, opt.EffectiveBlockSize(), opt.Embedded()};
  bool diskFull = false;
  auto onFound = [&](const Kind& kind, std::uint64_t pos, std::uint64_t len) {
    // A kind that is filtered out returns true like a reported one, so the scan goes on past it.
    if (!opt.CategoryEnabled(static_cast<int>(kind.category))) return true;
    carvetell::FoundFile f{pos, len, ExtOf(kind), kind.name, CategoryDigit(kind), sourceText, {}};
    if (folder) {
      std::string ext = SafeExt(kind.ext);
      WriteResult w =
          WriteFile(*folder, "f" + std::to_string(pos), ext, true, reader, pos, len, stop_);
      switch (w.status) {
        case WriteResult::Ok:
          f.path = w.path;
          // The line reports the bytes written, which may be fewer than the length found.
          f.length = w.written;
          if (w.cut) {
            // What was read is told as it is, then the source's end.
            ++files_;
            out_.Line(carvetell::FormatFound(f));
            out_.Line(carvetell::FormatFatalAt(w.endedAt, w.error));
            *fatal = true;
            return false;
          }
          break;
        case WriteResult::DiskFull:
          out_.Line(carvetell::FormatDiskFull());
          diskFull = true;
          return false;
        case WriteResult::NothingRead:
          out_.Line(carvetell::FormatFatalAt(w.endedAt, w.error));
          *fatal = true;
          return false;
        case WriteResult::Stopped:
          return false;
        default:
          // A failure with one file costs only that file: it is not counted, and the scan goes on.
          out_.Line(FormatNotice("not written: " + w.error));
          return true;
      }
    }
    ++files_;
    // A scan's lines go out in batches; a file written is told at once.
    return folder ? out_.Line(carvetell::FormatFound(f)) : out_.Queue(carvetell::FormatFound(f));
  };
  Engine::Result r = engine.Scan(reader, range, onFound, &reached_, stop_);
  // Queued lines below the printer's threshold would otherwise wait for some later line.
  out_.Flush();
  if (r == Engine::Result::Fatal) {
    out_.Line(carvetell::FormatFatal(engine.fatalReason()));
    *fatal = true;
  }
  (void)diskFull;
  return r != Engine::Result::Stopped && out_.ok() && !stop_->load();
}

// Copies one extent to a file without scanning it. Refusals before the copy print an error and,
// except for an offset past the source's end, count the whole length as done.
void Session::Extract(const OptionLine& opt, const SourceLine& source) {
  std::string why;
  std::unique_ptr<ByteSource> src;
  if (source.folder && IsFolder(source.path)) {
    out_.Line(FormatError("extraction needs a file source, not a folder"));
    EndRange(opt.length);
    return;
  }
  src = OpenByteSource(source.path, &why);
  if (!src) {
    out_.Line(carvetell::FormatFatal("cannot open the source: " + why));
    EndRange(opt.length);
    return;
  }
  const std::string type = opt.type ? *opt.type : std::string();
  // An unknown type does not prevent the copy: the file gets no extension, and its line says
  // "none" and category "0".
  const Kind* kind = KindNamed(type);
  std::string ext = kind ? SafeExt(kind->ext) : std::string();

  // "-p" naming a folder (ending '/'): a name from "-f" and the extension;
  // otherwise the exact file to write.
  const std::string& target = *opt.output;
  std::string folderPath, stem;
  bool unique = false;
  // "/out/" with file number 7 gives the stem "7" in "/out/"; "/out/a.jpg" gives "a.jpg" in
  // "/out/"; a bare "a.jpg" goes to the current folder. An exact name already holds its extension,
  // so ext is cleared.
  if (target.back() == '/') {
    folderPath = target;
    stem = std::to_string(opt.fileNumber);
    unique = true;
  } else {
    std::size_t slash = target.rfind('/');
    folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    stem = target.substr(slash == std::string::npos ? 0 : slash + 1);
    ext.clear();
  }
  auto folder = OutputFolder::Open(folderPath, &why);
  if (!folder) {
    out_.Line(FormatError("output folder: " + why));
    EndRange(opt.length);
    return;
  }
  if (folder->IsOn(src->Device())) {
    out_.Line(FormatError("the output folder is on the source device"));
    EndRange(opt.length);
    return;
  }
  const std::uint64_t length = opt.length;
  if (length > 0 && opt.offset >= src->Size()) {
    out_.Line(FormatError("nothing could be read: the source ends at byte " +
                          std::to_string(src->Size()) + ", before byte " +
                          std::to_string(opt.offset)));
    EndRange(0);
    return;
  }
  ChunkReader reader(*src, opt.EffectiveBlockSize(), &bad_);
  // A long copy still reports now and then.
  auto ticker = std::make_unique<Ticker>(
      out_, [this] { out_.Line(carvetell::FormatProgress(Progress(), files_)); });
  WriteResult w = WriteFile(*folder, stem, ext, unique, reader, opt.offset, length, stop_);
  // Ends the progress lines before the result is printed and the range is closed.
  ticker.reset();
  switch (w.status) {
    case WriteResult::Ok: {
      ++files_;
      carvetell::FoundFile f{opt.offset,
                             w.written,
                             kind ? ExtOf(*kind) : "none",
                             type,
                             kind ? CategoryDigit(*kind) : "0",
                             source.path,
                             w.path};
      out_.Line(carvetell::FormatFound(f));
      // A copy cut short: the found-file line holds the bytes written, this
      // line where the source stopped.
      if (w.cut)
        out_.Line(carvetell::FormatFatalAt(w.endedAt, w.error + "; " + std::to_string(w.written) +
                                                          " of " + std::to_string(length) +
                                                          " bytes copied"));
      break;
    }
    case WriteResult::NothingRead:
      out_.Line(FormatError("nothing could be read at byte " + std::to_string(w.endedAt) + ": " +
                            w.error));
      break;
    case WriteResult::DiskFull:
      out_.Line(carvetell::FormatDiskFull());
      break;
    case WriteResult::Stopped:
      return;
    default:
      out_.Line(FormatError("not written: " + w.error));
      break;
  }
  // A cut copy counts only what was written: 600 of 1000 bytes move progress by 600.
  EndRange(w.cut ? w.written : length);
}

}  // namespace carve
