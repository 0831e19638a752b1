#pragma once
// A text file written line by line.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sys {

class TextOutputStream {
 public:
  // Creates (replacing) or appends to the file at path.
  static std::pair<std::shared_ptr<TextOutputStream>, int> Create(const std::string& path,
                                                                  bool append);
  ~TextOutputStream();
  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

  bool Write(std::string_view text);
  // The text followed by the delimiter (a line feed unless changed).
  bool WriteLine(std::string_view text);
  void SetDelimiter(std::string delimiter) { delimiter_ = std::move(delimiter); }
  void Close();
  int LastErrorCode() const { return last_error_; }

 private:
  explicit TextOutputStream(int fd) : fd_(fd) {}
  int fd_ = -1;
  int last_error_ = 0;
  std::string delimiter_ = "\n";
};

}  // namespace sys
