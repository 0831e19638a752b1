// Synthesises the application's two sounds as 16-bit mono WAV files:
// sound_168.wav, a short click, and sound_169.wav, a soft gong.
// Usage: glm_sounds OUTPUT_FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each sound is built in memory as a vector of samples, nominally from -1 to 1, and then encoded
// in one pass. Click and Gong derive time from the sample index and kRate, and WriteWav puts the
// same kRate in the header, so pitch and length stay right if it changes.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Put16(std::ofstream& f, std::uint16_t v) {
  // Low byte first, as WAV requires, whatever the byte order of the host.
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  f.write(b, 2);
}
void Put32(std::ofstream& f, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool WriteWav(const std::string& path, const std::vector<double>& samples) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8, plus the data. The
  // click's 771 samples give 1542 data bytes and 1578 here.
  Put32(f, 36 + bytes);
  f.write("WAVEfmt ", 8);
  Put32(f, 16);
  Put16(f, 1);  // PCM
  Put16(f, 1);  // mono
  Put32(f, kRate);
  Put32(f, kRate * 2);
  Put16(f, 2);
  Put16(f, 16);
  f.write("data", 4);
  Put32(f, bytes);
  for (double s : samples) {
    const double c = std::fmax(-1.0, std::fmin(1.0, s));
    // Full scale is 32000, just inside the 16-bit range. Going through int16_t keeps the two's
    // complement bits, so -1.0 becomes -32000 and is stored as 0x8300.
    Put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32000))));
  }
  return static_cast<bool>(f);
}

std::vector<double> Click() {
  std::vector<double> s(kRate * 35 / 1000);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Unsigned arithmetic wraps at 32 bits, and the fixed seed makes every run produce the same
    // click.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give 0 up to just under 1, stretched here to -1 up to just
    // under 1.
    const double n = (static_cast<double>(noise >> 8) / (1 << 24)) * 2 - 1;
    s[i] = (0.55 * std::sin(2 * kPi * 2400 * t) + 0.25 * n) * std::exp(-t * 180);
  }
  return s;
}

std::vector<double> Gong() {
  // Inharmonic partials with their own decay, as a struck metal plate.
  struct Partial {
    double freq, amp, decay;
  } partials[] = {{196.0, 0.50, 1.6},
                  {392.7, 0.22, 2.4},
                  {523.1, 0.18, 3.0},
                  {741.3, 0.10, 4.2},
                  {987.6, 0.06, 5.5}};
  std::vector<double> s(kRate * 18 / 10);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Ramps up over the first 8 ms, about 176 samples, so the gong does not start abruptly.
    const double attack = std::fmin(1.0, t / 0.008);
    double v = 0;
    for (const auto& p : partials)
      v += p.amp * std::exp(-t * p.decay) * std::sin(2 * kPi * p.freq * t);
    // A short fade at the end so the file ends in silence.
    const double tail = std::fmin(1.0, (s.size() - i) / (0.05 * kRate));
    // The amplitudes add up to 1.06, so 0.9 keeps the peak below 0.954 and WriteWav never clips
    // it.
    s[i] = 0.9 * v * attack * tail;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glm_sounds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = argv[1];
  // The gong is neither computed nor written once the click has failed.
  if (!WriteWav(out + "/sound_168.wav", Click()) || !WriteWav(out + "/sound_169.wav", Gong())) {
    std::fprintf(stderr, "glm_sounds: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
