// Writes the samples built in code as seed inputs for the walker fuzzer:
// one byte choosing the kind, one byte of options, then the file.
#include <fstream>
#include <iostream>

#include "fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: carvelight_kinds_seeds <folder>\n";
    return 2;
  }
  using namespace carve::test;
  const std::vector<carve::Kind> kinds = ShippedKinds();
  for (const Sample& s : Samples()) {
    if (!s.tool.empty()) continue;  // quick: code-built samples only
    std::string why;
    const std::string bytes = MakeSample(s, &why);
    std::size_t index = 0;
    while (index < kinds.size() && kinds[index].name != s.kind) ++index;
    if (bytes.empty() || index == kinds.size()) continue;
    std::ofstream out(std::string(argv[1]) + "/" + s.label, std::ios::binary);
    out << static_cast<char>(index) << '\0' << bytes;
  }
  return 0;
}
