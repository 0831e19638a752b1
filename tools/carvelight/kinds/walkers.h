#pragma once
// The built-in walkers (walker_registry.cpp gives their names).

#include "carvelight/kinds/kind.h"

namespace carve::walk {

#define CARVE_WALKER(fn) Found fn(Reader& src, std::uint64_t pos, const Kind& kind)

// Pictures
CARVE_WALKER(WalkJpeg);
CARVE_WALKER(WalkPng);
CARVE_WALKER(WalkGif);
CARVE_WALKER(WalkBmp);
CARVE_WALKER(WalkIco);
CARVE_WALKER(WalkPsd);
CARVE_WALKER(WalkTiff);

// Containers
CARVE_WALKER(WalkRiff);
CARVE_WALKER(WalkIff);
CARVE_WALKER(WalkIsoBmff);
CARVE_WALKER(WalkEbml);
CARVE_WALKER(WalkAsf);
CARVE_WALKER(WalkFlv);
CARVE_WALKER(WalkMpegPs);
CARVE_WALKER(WalkMpegTs);
CARVE_WALKER(WalkOgg);

// Audio
CARVE_WALKER(WalkMp3);
CARVE_WALKER(WalkAdts);
CARVE_WALKER(WalkFlac);
CARVE_WALKER(WalkMidi);

// Documents
CARVE_WALKER(WalkPdf);
CARVE_WALKER(WalkRtf);
CARVE_WALKER(WalkXml);
CARVE_WALKER(WalkHtml);
CARVE_WALKER(WalkOle2);
CARVE_WALKER(WalkZip);

// Archives, databases, executables
CARVE_WALKER(WalkRar);
CARVE_WALKER(Walk7z);
CARVE_WALKER(WalkGzip);
CARVE_WALKER(WalkBzip2);
CARVE_WALKER(WalkXz);
CARVE_WALKER(WalkTar);
CARVE_WALKER(WalkSqlite);
CARVE_WALKER(WalkElf);
CARVE_WALKER(WalkMachO);
CARVE_WALKER(WalkDmg);

// Text (no signature: tried where text starts)
CARVE_WALKER(WalkText);

#undef CARVE_WALKER

}  // namespace carve::walk
