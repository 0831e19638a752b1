// CarvelightMotifs: reads "-f <path>" lines up to "//" on its input, finds the
// bytes the sample files share at their start and at their end, prints
// progress and identifier lines, and exits.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "motifs.h"

namespace {

void Print(const std::string& line) {
  std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  motifs::SampleListReader reader;
  char buf[4096];
  while (!reader.Done()) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reader.Finish();
      break;
    }
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }

  const auto& paths = reader.Paths();
  std::vector<motifs::Sample> samples;
  std::vector<std::string> used;
  int last = -1;
  auto progress = [&](int p) {
    if (p != last) Print(motifs::ProgressLine(p));
    last = p;
  };
  progress(0);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (auto s = motifs::ReadSample(paths[i])) {
      samples.push_back(std::move(*s));
      used.push_back(paths[i]);
    }
    progress(static_cast<int>(50 * (i + 1) / paths.size()));
  }
  motifs::Motif m = motifs::FindMotif(
      samples, [&](std::size_t i) { return motifs::ReadPrefix(used[i], motifs::kMaxFileBytes); },
      progress);
  for (std::size_t i = 0; i < m.starts.size(); ++i) Print(motifs::StartLine(i, m.starts[i]));
  for (std::size_t i = 0; i < m.ends.size(); ++i) Print(motifs::EndLine(i, m.ends[i]));
  progress(100);
  return 0;
}
