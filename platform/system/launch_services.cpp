// "The application that opens this item": the freedesktop MIME database and
// the default application lists (mimeapps.list, mimeinfo.cache).

#include <unistd.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "system/mbs_kit.h"

namespace sys {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The fallback stands in only for an empty list. Relative parts are dropped, as the XDG rules ask:
// "share:/usr/share" gives just "/usr/share".
std::vector<std::string> SplitColon(const std::string& list, const std::string& fallback) {
  std::vector<std::string> out;
  std::stringstream ss(list.empty() ? fallback : list);
  std::string part;
  while (std::getline(ss, part, ':'))
    if (!part.empty() && part.front() == '/') out.push_back(part);
  return out;
}

std::string Home() {
  std::string home = Env("HOME");
  return home.empty() ? "/" : home;
}

std::string ConfigHome() {
  std::string v = Env("XDG_CONFIG_HOME");
  // A relative value counts as unset, so the result never depends on the working directory.
  return !v.empty() && v.front() == '/' ? v : Home() + "/.config";
}

std::string DataHome() {
  std::string v = Env("XDG_DATA_HOME");
  return !v.empty() && v.front() == '/' ? v : Home() + "/.local/share";
}

// The user's own folder comes first, so a desktop entry there overrides a system entry with the
// same id.
std::vector<std::string> ApplicationDirs() {
  std::vector<std::string> dirs = {DataHome() + "/applications"};
  for (const auto& d : SplitColon(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
    dirs.push_back(d + "/applications");
  return dirs;
}

// mimeapps.list files in order of precedence.
std::vector<std::string> MimeAppsLists() {
  // With "ubuntu:GNOME" each folder yields ubuntu-mimeapps.list, gnome-mimeapps.list and then
  // mimeapps.list, before the next folder is considered.
  std::vector<std::string> desktops;
  std::stringstream ss(Env("XDG_CURRENT_DESKTOP"));
  std::string d;
  while (std::getline(ss, d, ':')) {
    if (d.empty()) continue;
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can be.
    for (auto& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    desktops.push_back(d);
  }
  std::vector<std::string> folders = {ConfigHome()};
  for (const auto& c : SplitColon(Env("XDG_CONFIG_DIRS"), "/etc/xdg")) folders.push_back(c);
  for (const auto& a : ApplicationDirs()) folders.push_back(a);
  std::vector<std::string> out;
  for (const auto& folder : folders) {
    for (const auto& desktop : desktops) out.push_back(folder + "/" + desktop + "-mimeapps.list");
    out.push_back(folder + "/mimeapps.list");
  }
  return out;
}

// Desktop entry ids listed for a MIME type in one group of an ini-style file.
std::vector<std::string> ListedEntries(const std::string& file, const std::string& group,
                                       const std::string& mime) {
  // A file that does not exist simply yields no lines, so callers can pass every possible path
  // without checking it first.
  std::ifstream in(file);
  std::string line;
  bool in_group = false;
  std::vector<std::string> out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[" + group + "]";
      continue;
    }
    if (!in_group) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key != mime) continue;
    // "text/plain=a.desktop; b.desktop;" yields "a.desktop" and "b.desktop": leading spaces are
    // cut and blank parts dropped. The scan goes on after a match, so repeated keys add their ids
    // in file order.
    std::stringstream values(line.substr(eq + 1));
    std::string id;
    while (std::getline(values, id, ';')) {
      auto b = id.find_first_not_of(' ');
      if (b != std::string::npos) out.push_back(id.substr(b));
    }
  }
  return out;
}

// Finds the readable file behind an entry id, or returns "" when there is none. Each folder is
// tried with both the flat and the nested names before the next, so folder precedence outranks the
// form of the name.
std::string DesktopFilePath(const std::string& id) {
  for (const auto& dir : ApplicationDirs()) {
    std::string path = dir + "/" + id;
    if (::access(path.c_str(), R_OK) == 0) return path;
    // "vendor-app.desktop" may live at vendor/app.desktop.
    std::string nested = id;
    for (auto pos = nested.find('-'); pos != std::string::npos; pos = nested.find('-', pos + 1)) {
      std::string candidate = nested;
      // One dash is replaced per try, on a fresh copy: "a-b-c.desktop" is looked for as
      // a/b-c.desktop and then as a-b/c.desktop.
      candidate[pos] = '/';
      if (::access((dir + "/" + candidate).c_str(), R_OK) == 0) return dir + "/" + candidate;
    }
  }
  return {};
}

// Three passes, strongest first: defaults in all lists, then added associations, then the caches.
// A default in the last list thus beats an association in the first. Ids without a desktop file
// are passed over, so entries left behind by an uninstalled application do not block a working
// one.
std::string DefaultFor(const std::string& mime) {
  const auto lists = MimeAppsLists();
  for (const auto& list : lists)
    for (const auto& id : ListedEntries(list, "Default Applications", mime))
      if (!DesktopFilePath(id).empty()) return id;
  for (const auto& list : lists)
    for (const auto& id : ListedEntries(list, "Added Associations", mime))
      if (!DesktopFilePath(id).empty()) return id;
  for (const auto& dir : ApplicationDirs())
    for (const auto& id : ListedEntries(dir + "/mimeinfo.cache", "MIME Cache", mime))
      if (!DesktopFilePath(id).empty()) return id;
  return {};
}

// The program of a desktop entry's Exec line, found on PATH.
FolderItemPtr ProgramOf(const std::string& desktop_file) {
  std::ifstream in(desktop_file);
  std::string line;
  bool in_entry = false;
  std::string exec;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      // Other groups, such as the desktop actions, carry Exec lines of their own, which must not
      // be mistaken for the main one.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (in_entry && line.rfind("Exec=", 0) == 0) {
      exec = line.substr(5);
      break;
    }
  }
  std::stringstream ss(exec);
  std::string program;
  // Skips an "env" prefix and its assignments to reach the program: "env LANG=C viewer %f" gives
  // "viewer". The arguments after it are not used.
  while (ss >> program) {
    if (!program.empty() && program.front() == '"') {
      program = program.substr(1);
      auto q = program.find('"');
      if (q != std::string::npos) program.resize(q);
    }
    if (program == "env" || program.find('=') != std::string::npos) continue;
    break;
  }
  if (program.empty()) return nullptr;
  // A bare name is searched for on PATH. A null result for a missing program lets
  // ApplicationForMime move on to its next candidate.
  std::string found = QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
  if (found.empty()) return nullptr;
  return FolderItem::FromPath(found);
}

// Tries the type itself, then its aliases, then its ancestors, so a source file with no handler of
// its own can still open in the text/plain editor. Each name offers only the id DefaultFor picks;
// if that entry's program is not found, the next name is tried.
FolderItemPtr ApplicationForMime(const QMimeType& type) {
  if (!type.isValid()) return nullptr;
  QMimeDatabase db;
  std::vector<QString> candidates = {type.name()};
  for (const auto& alias : type.aliases()) candidates.push_back(alias);
  for (const auto& parent : type.allAncestors()) candidates.push_back(parent);
  for (const auto& name : candidates) {
    std::string id = DefaultFor(name.toStdString());
    if (id.empty()) continue;
    if (auto program = ProgramOf(DesktopFilePath(id))) return program;
  }
  return nullptr;
}

}  // namespace

// Looks up exactly this type. Aliases and parent types are added only by ApplicationForMime.
std::string DefaultDesktopEntry(const std::string& mime_type) {
  return DefaultFor(mime_type);
}

FolderItemPtr LaunchServicesApplicationForItemMBS(const FolderItemPtr& item, int) {
  if (!item || !item->Exists()) return nullptr;
  QMimeDatabase db;
  return ApplicationForMime(db.mimeTypeForFile(QString::fromStdString(item->Path())));
}

FolderItemPtr LaunchServicesApplicationForInfoMBS(std::string_view, std::string_view,
                                                  std::string_view extension, int) {
  if (extension.empty()) return nullptr;
  QMimeDatabase db;
  // The database wants a file name, so "pdf" becomes "x.pdf". MatchExtension looks at the name
  // alone, so no such file has to exist.
  QString name = QStringLiteral("x.") + QString::fromUtf8(extension.data(), extension.size());
  QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  // An unknown extension comes back as the catch-all binary type. Stopping here avoids offering
  // whatever application is registered for arbitrary data.
  if (type.isDefault()) return nullptr;
  return ApplicationForMime(type);
}

}  // namespace sys
