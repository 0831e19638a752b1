/*
 * Keeps a fixed table of named file types and answers dialog filter questions from it. _Initialize
 * fills the shared pointers, Find looks a type up by name, Filter turns its extension list into a
 * dialog filter and Admits tests a file name against that filter. Before _Initialize and after
 * _Release the pointers are null, so lookups find nothing.
 */
#include "app/FileTypes.h"

#include "framework/text.h"

namespace FileTypes {

namespace {

std::shared_ptr<FileType> Make(const char* name, const char* extensions, const char* macType,
                               const char* macCreator) {
  auto t = std::make_shared<FileType>();
  t->Name = name;
  t->Extensions = extensions;
  t->MacType = macType;
  t->MacCreator = macCreator;
  return t;
}

// Gives the addresses of the variables, not copies, so that _Release can clear them. A new type
// must be added here too, or Find will miss it.
std::vector<std::shared_ptr<FileType>*> All() {
  return {&pDiskimage,
          &pResult,
          &pHtml,
          &pTestFile,
          &pTextPlain,
          &pSpecialAny,
          &pBrambletideVolumeArchive,
          &pAny};
}

}  // namespace

void _Initialize() {
  pDiskimage = Make("diskimage", ".dmg", "devi", "ddsk");
  pResult = Make("Result", ".btr", "past", "QkvR");
  pHtml = Make("html", ".html", "", "");
  pTestFile = Make("TestFile", "", "", "");
  pTextPlain =
      Make("text/plain",
           ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt",
           "TEXT", "????");
  pSpecialAny = Make("special/any", "", "????", "????");
  pBrambletideVolumeArchive = Make("Brambletide Volume Archive", ".dat", "volA", "vqZt");
  pAny = Make("any", "", "????", "????");
}

void _Release() {
  for (auto* p : All()) p->reset();
}

std::shared_ptr<FileType> Find(const std::string& name) {
  for (auto* p : All())
    if (*p && fw::Equals((*p)->Name, name)) return *p;
  return nullptr;
}

fw::FileTypeFilter Filter(const std::string& name) {
  fw::FileTypeFilter filter;
  filter.Name = name;
  if (auto t = Find(name)) {
    // ".asc;.ascii" gives "asc" and "ascii"; empty pieces are dropped, so a type without
    // extensions leaves the list empty.
    for (const auto& ext : fw::Split(t->Extensions, ";")) {
      std::string e = ext;
      if (!e.empty() && e.front() == '.') e.erase(0, 1);
      if (!e.empty()) filter.Extensions.push_back(e);
    }
  }
  return filter;
}

bool Admits(const std::string& typeName, const std::string& fileName) {
  auto filter = Filter(typeName);
  if (filter.Extensions.empty()) return true;
  // The dot is put back, so "notes.txt" matches "txt" but "notestxt" does not.
  for (const auto& e : filter.Extensions)
    if (fw::EndsWith(fileName, "." + e)) return true;
  return false;
}

}  // namespace FileTypes
