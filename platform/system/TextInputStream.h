#pragma once
// A text file read line by line. Lines end with LF, CR LF or a lone CR.

#include <memory>
#include <string>
#include <utility>

namespace sys {

class TextInputStream {
 public:
  static std::pair<std::shared_ptr<TextInputStream>, int> Open(const std::string& path);
  ~TextInputStream();
  TextInputStream(const TextInputStream&) = delete;
  TextInputStream& operator=(const TextInputStream&) = delete;

  // The next line without its line end; "" at the end.
  std::string ReadLine();
  // Everything from here to the end.
  std::string ReadAll();
  bool EndOfFile();
  void Close();
  int LastErrorCode() const { return last_error_; }

 private:
  explicit TextInputStream(int fd) : fd_(fd) {}
  bool Fill();  // false at the end or on error
  int fd_ = -1;
  int last_error_ = 0;
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false;
};

}  // namespace sys
