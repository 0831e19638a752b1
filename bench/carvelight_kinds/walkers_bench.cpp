// Walker throughput on large files built in memory: the bytes a walker
// follows per second, for the walkers that read a file's whole body (scan
// data, frames, deflate, text) and for those that jump by sizes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fixtures.h"

namespace carve::test {
namespace {

const std::vector<Kind>& Kinds() {
  // Loaded once and kept for the whole process, so the Kind pointer that Walk holds stays valid.
  static const std::vector<Kind> kinds = ShippedKinds();
  return kinds;
}

std::string Random(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on each run, which keeps timings comparable.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void Be32(std::string& s, std::uint32_t v) {
  // Highest byte first: 8192 (0x2000) becomes 00 00 20 00.
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

std::string BigJpeg(std::size_t n) {
  // The explicit length is needed because the literal contains zero bytes, at the first of which a
  // plain C string would end.
  std::string j("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  std::string body = Random(n, 1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    j += body[i];
    // A zero after each FF stops random data from forming a marker, such as an early end of image.
    // It adds about one byte in 256.
    if (body[i] == '\xFF') j += '\0';  // stuffing
  }
  return j + "\xFF\xD9";
}

std::string BigPng(std::size_t n) {
  std::string p("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    // Length, type, data and a checksum field left at zero: 12 bytes around the data. One
    // 8192-byte block is reused for all IDAT chunks, so 32 MiB takes 4091 chunks of 8204 bytes,
    // and the file overshoots n by less than one chunk plus the end chunk.
    Be32(p, static_cast<std::uint32_t>(data.size()));
    p += type + data;
    Be32(p, 0);
  };
  chunk("IHDR", std::string(13, '\x01'));
  const std::string idat = Random(8192, 2);
  while (p.size() < n) chunk("IDAT", idat);
  chunk("IEND", "");
  return p;
}

std::string BigMp3(std::size_t n) {
  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
  std::string f("\xFF\xFB\x90\x00", 4);
  // 4 header bytes and 413 of data make the 417: 144 * 128000 / 44100 is 417.9, rounded down as
  // the padding bit is clear.
  f += Random(413, 3);
  std::string m;
  while (m.size() < n) m += f;
  return m;
}

std::string BigPdf(std::size_t n) {
  std::string s = "%PDF-1.4\n1 0 obj\n<< /Length 0 >>\nstream\n";
  s += Random(n, 4);
  s += "\nendstream\nendobj\n";
  // Taken before the table is appended, so it is the offset of the word "xref" that startxref must
  // give.
  const std::size_t x = s.size();
  s += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n" + std::to_string(x) +
       "\n%%EOF\n";
  return s;
}

std::string BigGzip(std::size_t n) {
  std::string text;
  text.reserve(n + 64);
  for (std::uint64_t i = 0; text.size() < n; ++i) {
    char line[32];
    // Multiplying and wrapping scatters the numbers, so that neighbouring lines differ: i = 1
    // gives 7919 and i = 13 gives 102947 - 100003 = 2944.
    std::snprintf(line, sizeof line, "line %llu\n",
                  static_cast<unsigned long long>(i * 7919 % 100003));
    text += line;
  }
  z_stream z{};
  // Window bits 31 is 15 + 16: the largest window, with a gzip header and trailer instead of the
  // zlib ones. deflateBound then sizes the output so that a single Z_FINISH call can complete.
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BigXml(std::size_t n) {
  std::string s = "<?xml version=\"1.0\"?>\n<root>\n";
  for (int i = 0; s.size() < n; ++i)
    s += "  <row id=\"" + std::to_string(i) + "\">some text</row>\n";
  return s + "</root>\n";
}

std::string BigTar(std::size_t n) {
  std::string t;
  // A multiple of 512, so the entries need no padding after their data. The size field reads
  // 00000200000, octal for 65536.
  const std::string data = Random(64 * 1024, 5);
  for (int i = 0; t.size() < n; ++i) {
    std::string h(512, '\0');
    const std::string name = "f" + std::to_string(i);
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    char size[13];
    std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
    h.replace(124, 11, size);
    h.replace(257, 5, "ustar");
    // The checksum is summed with its own field filled with spaces, so this must come before the
    // loop. Afterwards six octal digits and a zero overwrite seven of the eight, and the last
    // space stays.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    char ck[8];
    std::snprintf(ck, sizeof ck, "%06o", sum);
    h.replace(148, 7, std::string(ck, 6) + '\0');
    t += h + data;
  }
  // Two zero blocks of 512 bytes end the archive.
  return t + std::string(1024, '\0');
}

// A FLAC file made by the Debian tools (empty when they are missing).
std::string BigFlac(std::size_t n) {
  const std::string dir = "/tmp/carvelight_kinds_bench_flac";
  // 176400 bytes make one second of this sound; the factor 1.6 allows for compression. For 32 MiB
  // that is 190.2 * 1.6, about 304 seconds.
  const double seconds = static_cast<double>(n) / (44100 * 2 * 2) * 1.6;  // about n bytes
  const std::string cmd =
      "mkdir -p " + dir + " && cd " + dir + " && sox -n -r 44100 -c 2 -b 16 w.wav synth " +
      std::to_string(seconds) +
      " pinknoise >/dev/null 2>&1 && flac -s -f -5 -o out.flac w.wav >/dev/null 2>&1";
  std::string bytes;
  // The commands are chained with &&, so a missing or failing tool leaves the result empty, and
  // Walk then skips the benchmark. The folder is removed either way.
  if (std::system(cmd.c_str()) == 0) {
    if (FILE* f = std::fopen((dir + "/out.flac").c_str(), "rb")) {
      char buf[1 << 16];
      std::size_t k;
      while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, k);
      std::fclose(f);
    }
  }
  std::system(("rm -rf " + dir).c_str());
  return bytes;
}

void Walk(benchmark::State& state, const char* kindName, std::string (*make)(std::size_t)) {
  const Kind* k = FindKind(Kinds(), kindName);
  if (!k) {
    state.SkipWithError("kind missing");
    return;
  }
  const std::string file = make(static_cast<std::size_t>(state.range(0)));
  if (file.empty()) {
    state.SkipWithError("sample tools missing");
    return;
  }
  // The random tail means the data does not stop where the file does: the walker has to find the
  // end itself, and the length check after the loop confirms that it did.
  MemReader r(file + Random(4096, 9));
  std::uint64_t len = 0;
  for (auto _ : state) {
    len = k->walker(r, 0, *k).length;
    benchmark::DoNotOptimize(len);
  }
  if (len != file.size()) state.SkipWithError("wrong length");
  // Counts the bytes of the built file. For gzip that is the compressed size, well below the n
  // asked for, so its rate is not one of unpacked text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

constexpr std::int64_t kSize = 32 << 20;
BENCHMARK_CAPTURE(Walk, Jpeg, "JPEG", BigJpeg)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Png, "PNG", BigPng)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Mp3, "MP3", BigMp3)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Pdf, "PDF", BigPdf)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Gzip, "GZIP", BigGzip)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Xml, "XML", BigXml)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Flac, "FLAC", BigFlac)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, Tar, "TAR", BigTar)->Arg(kSize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carve::test

BENCHMARK_MAIN();
