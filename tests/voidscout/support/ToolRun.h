#pragma once
// Runs the built Voidscout and collects what it prints.

#include <string>
#include <vector>

#include "blankspace/blankspace.h"

namespace vstest {

struct ToolResult {
  int exitStatus = -1;    // exit code, or 128 + signal
  std::string output;     // everything written to standard output
  std::string stdinLeft;  // what was still unread in its standard input
  std::vector<std::string> lines() const;
};

std::string ToolPath();

// stdinText is put in a pipe that stays open while the tool runs.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& stdinText = "");

// The parts of a successful run, read back the way the application reads them.
struct ParsedMap {
  std::string blockSizeLine, totalBlocksLine, embeddedLine, tableLine;
  bool completed = false;
  std::vector<blankspace::Extent> extents;
};
// False (with a gtest failure) when the output is not a complete block map.
bool ParseMap(const ToolResult& result, ParsedMap* map);

// Runs a shell command, failing the test when it fails.
void Shell(const std::string& command);
std::string ShellOutput(const std::string& command);

// A fresh folder under the build tree, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<unsigned char> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace vstest
