#pragma once
// Samples built in code, for formats no Debian tool writes (or not quickly).

#include <string>

namespace carve::test {

std::string BuildJpegWithThumbnail();
// A multi-picture JPEG: its MPF index lists a second picture after the EOI.
std::string BuildJpegMpf();
// A TIFF-based raw file: "DNG", "NEF", "ARW" (by maker) or "CR2".
std::string BuildTiffRaw(const std::string& which);
// An ISO base media picture of the given major brand ("heic", "avif").
std::string BuildHeif(const std::string& brand);
std::string BuildSvg();
std::string BuildXml();
std::string BuildHtml();
std::string BuildRtf();
// A PDF; with incremental updates appended when `updates` > 0.
std::string BuildPdf(int updates);
// An OLE2 compound file holding one big stream of that name (MSI: by class).
std::string BuildOle2(const std::string& stream, bool msi = false);
std::string BuildRar4();
std::string BuildRar5();
std::string BuildMachO();
std::string BuildMachOFat();
std::string BuildDmg();
std::string BuildMidi();

}  // namespace carve::test
