#pragma once
// The scanner's dialogue: prompts for an option line, then for a source,
// works the range and prompts again, until "q" (or its input or output ends,
// or a signal stops it).
//
// Input lines: a trailing CR is dropped. On a terminal in canonical mode a
// line holds at most 4095 bytes; longer lines are cut by the terminal.
// Lines over 1 MiB are refused here.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "carvelight/byte_source.h"
#include "carvelight/custom_kinds.h"
#include "carvelight/printer.h"
#include "carvelight/walker_pool.h"
#include "carvetell/option_line.h"
#include "carvetell/result_line.h"

namespace carve {

class ChunkReader;

class Session {
 public:
  Session(int in, int out, std::atomic<bool>* stop);
  // Runs the dialogue; returns the exit status.
  int Run();

 private:
  bool ReadLine(std::string* line);
  void Work(const carvetell::OptionLine& opt);
  void List(const carvetell::OptionLine& opt);
  bool LoadBuiltIn(const carvetell::OptionLine& opt);
  std::vector<const Kind*> ActiveKinds(const carvetell::OptionLine& opt);
  const Kind* KindNamed(const std::string& name) const;

  // One range of one source: scan or direct recovery. Returns false when the
  // run must end (stop, output gone).
  bool ScanSource(ByteSource& src, const std::string& sourceText, std::uint64_t start,
                  std::uint64_t end, const carvetell::OptionLine& opt,
                  const std::vector<const Kind*>& kinds, class OutputFolder* folder, bool* fatal);
  void Extract(const carvetell::OptionLine& opt, const carvetell::SourceLine& source);
  void EndRange(std::uint64_t add);
  std::uint64_t Progress();  // bytes of the run's ranges reached so far

  int in_;
  std::atomic<bool>* stop_;
  Printer out_;
  std::string inBuf_;

  std::mutex progressMu_;                  // base_ and reached_ change together at a range's end
  std::atomic<std::uint64_t> base_{0};     // progress of finished ranges
  std::atomic<std::uint64_t> reached_{0};  // within the current range
  std::atomic<std::uint64_t> files_{0};
  std::atomic<std::uint64_t> bad_{0};
  std::atomic<std::uint64_t> badShown_{0};

  std::string kindsFolder_;
  bool kindsLoaded_ = false;
  std::vector<Kind> builtIn_;
  std::string fallbackFor_;  // the missing "-a" folder last reported
  std::unique_ptr<CustomKindSet> custom_;
  std::string customPath_, customStamp_;
  WalkerPool pool_;
};

}  // namespace carve
