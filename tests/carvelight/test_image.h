#pragma once
// Builds source images holding files of the test kinds at chosen offsets.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

struct PlacedFile {
  std::uint64_t offset;
  std::string bytes;
};

// A test-kind file: magic | total length LE32 | body | "TEND" ("TDOC" puts
// the length first and the magic at offset 4).
inline std::string TestFile(const std::string& magic, std::size_t bodyLen, char fill = 'x') {
  std::uint32_t n = static_cast<std::uint32_t>(bodyLen + 12);
  std::string len(4, '\0');
  for (int i = 0; i < 4; ++i) len[i] = static_cast<char>(n >> (8 * i));
  std::string body;
  for (std::size_t i = 0; i < bodyLen; ++i) body.push_back(static_cast<char>(fill + i % 7));
  if (magic == "TDOC") return len + magic + body + "TEND";
  return magic + len + body + "TEND";
}

inline std::vector<PlacedFile> WriteImage(const std::string& path, std::uint64_t size,
                                          std::vector<PlacedFile> files) {
  std::string image(size, '\0');
  for (const auto& f : files) {
    if (f.offset + f.bytes.size() > size) throw std::runtime_error("file past the image end");
    image.replace(f.offset, f.bytes.size(), f.bytes);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  return files;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
