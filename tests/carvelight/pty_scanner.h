#pragma once
// Runs a scanner binary on a pseudo-terminal and talks to it line by line,
// as the privileged shell does. Every line read is checked against the
// result-line grammar.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "carvetell/result_line.h"

class PtyScanner {
 public:
  // env: extra variables for the child.
  explicit PtyScanner(const std::string& binary,
                      const std::map<std::string, std::string>& env = {});
  ~PtyScanner();

  // Next line (without CR LF); false on timeout or end of output.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void WriteLine(const std::string& line);
  // Reads lines until one equals `line`; the lines before it are returned.
  std::vector<std::string> Until(const std::string& line,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the option prompt unless it was the last line read.
  void AwaitPrompt();
  // Answers an option prompt and its source prompt; returns the lines up to
  // the next option prompt.
  std::vector<std::string> Run(const std::string& option, const std::string& source);
  // True when the child is still running after `wait`.
  bool AliveAfter(std::chrono::milliseconds wait);
  void Signal(int sig);
  void CloseInput();
  // Waits for the exit; returns the status as from waitpid, -1 on timeout.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Every line read so far, and the grammar faults found in them.
  const std::vector<std::string>& lines() const { return all_; }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void Check(const std::string& line);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string buf_;
  std::vector<std::string> all_;
  std::vector<std::string> faults_;
  bool exited_ = false;
  int status_ = 0;
};

// Grammar of one scanner line; empty when it conforms, else the fault.
std::string GrammarFault(const std::string& line);

// The found-file lines among `lines`, parsed.
std::vector<carvetell::FoundFile> Found(const std::vector<std::string>& lines);
