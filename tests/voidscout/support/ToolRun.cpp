/*
 * Runs the tool as a child process and turns what it prints into values the tests can compare.
 * RunTool fills a ToolResult, and ParseMap splits that into lines and checks the five-line layout
 * before it reads the table's entries. The remaining helpers run shell commands, read and write
 * whole files, and keep a scratch folder for as long as its object lives.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vstest {

std::vector<std::string> ToolResult::lines() const {
  std::vector<std::string> out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string ToolPath() {
  return std::string(GLM_RESOURCES_DIR) + "/Voidscout";
}

// A run that cannot start leaves exitStatus at -1 and the strings empty.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& stdinText) {
  ToolResult result;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return result;
  if (!stdinText.empty()) {
    // Written before the child exists, so the text has to fit in the pipe's own buffer: nothing is
    // reading yet.
    const ssize_t n = write(in[1], stdinText.data(), stdinText.size());
    (void)n;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  std::vector<std::string> argv = {ToolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read loop below would never see end of file
  // once the tool exits.
  close(out[1]);
  if (rc != 0) {
    close(in[0]);
    close(in[1]);
    close(out[0]);
    return result;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Held open until now so that the tool meets no end of file on its input; what remains in the
  // pipe is the text it did not consume.
  close(in[1]);
  fcntl(in[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    const ssize_t n = read(in[0], buf, sizeof buf);
    if (n <= 0) break;
    result.stdinLeft.append(buf, static_cast<std::size_t>(n));
  }
  close(in[0]);
  return result;
}

bool ParseMap(const ToolResult& result, ParsedMap* map) {
  const auto lines = result.lines();
  EXPECT_EQ(result.exitStatus, 0) << result.output.substr(0, 300);
  EXPECT_EQ(lines.size(), 5u) << result.output.substr(0, 300);
  // EXPECT_ only records a failure and carries on, so this return is what keeps the indexing below
  // within the five lines.
  if (result.exitStatus != 0 || lines.size() != 5) return false;
  map->blockSizeLine = lines[0];
  map->totalBlocksLine = lines[1];
  map->embeddedLine = lines[2];
  map->tableLine = lines[3];
  map->completed = lines[4] == "Voidscout,COMPLETED";
  EXPECT_EQ(lines[0].rfind("VDB,blockSize,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("VDB,totalBlocks,", 0), 0u);
  EXPECT_EQ(lines[2].rfind("VDB,embedded_start,", 0), 0u);
  EXPECT_EQ(lines[3].rfind("VDB,Blankspace", 0), 0u);
  EXPECT_TRUE(map->completed);
  // Fixed width: the line holds exactly the count's entries.
  const std::int64_t count = blankspace::TableCount(lines[3]);
  // Two entries make a line of 34 + 2 * 40 = 114 characters.
  EXPECT_EQ(lines[3].size(), 34u + 40u * static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    map->extents.push_back(blankspace::TableEntry(lines[3], i));
  return true;
}

void Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TempDir::TempDir() {
  std::string templ = std::string(GLM_BUILD_DIR) + "/tmp-voidscout-XXXXXX";
  // mkdtemp replaces the X's in templ in place; on failure path_ stays empty, and the destructor
  // then removes nothing.
  if (mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vstest
