// Option, source and result lines from arbitrary bytes: no crash, and a
// formatted found-file line always splits back into its source and path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carvetell/line_safety.h"
#include "carvetell/option_line.h"
#include "carvetell/result_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  carvetell::OptionLine o;
  std::string error;
  if (carvetell::ParseOptionLine(text, &o, &error)) {
    (void)o.EffectiveBlockSize();
    (void)o.Embedded();
  }
  carvetell::SourceLine s;
  carvetell::ParseSourceLine(text, &s, &error);
  (void)carvetell::Classify(text);
  (void)carvetell::ParseFound(text);
  (void)carvetell::IsSafeLine(text);

  std::size_t cut = size ? data[0] % (size + 1) : 0;
  carvetell::FoundFile f{size, cut, "x", "y", "", text.substr(0, cut), text.substr(cut)};
  carvetell::FoundFile g = carvetell::ParseFound(carvetell::FormatFound(f));
  if (g.source != f.source || g.path != f.path) std::abort();
  return 0;
}
