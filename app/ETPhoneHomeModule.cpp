/*
 * Decides whether a web version check runs and what a server's reply means. Global_CheckET creates
 * a socket unless the preference forbids it, and Local_SetCaller holds it as the latest check
 * while unfinished earlier ones stay in a list. The socket asks here for host, port and time-out,
 * and passes its received bytes to Local_ReplyComplete and Local_JudgeReply. Judging keeps no
 * state: it finds the marker, cuts out the version token, parses it and compares it with the
 * running program's version.
 */
#include "app/ETPhoneHomeModule.h"

#include <algorithm>

#include "app/ETPhoneHomeSocket.h"
#include "app/MyApp.h"
#include "app/SubAppGlobals.h"
#include "foundation/SharedGlobals.h"
#include "foundation/gBrambletideLanguageStrings.h"
#include "framework/menu.h"
#include "system/locations.h"

namespace ETPhoneHomeModule {

namespace G = gBrambletideGlobals1;
namespace L = gBrambletideLanguageStrings;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Offsets of every case-insensitive occurrence of `find` in `text`.
std::vector<std::size_t> Occurrences(const Text& text, const Text& find) {
  std::vector<std::size_t> at;
  const Text lower = fw::Lowercase(text);
  const Text key = fw::Lowercase(find);
  // The offsets are later used on the original text, so lowercasing must keep its length.
  for (std::size_t pos = lower.find(key); pos != Text::npos; pos = lower.find(key, pos + 1))
    at.push_back(pos);
  return at;
}

// Numbers longer than this are not version numbers.
constexpr std::size_t kMaxDigits = 9;

}  // namespace

void Local_CaptionWebCheck() {
  if (auto item = FileWebCheck())
    item->Text(G::gPrefsDisableFutureVersionChecks ? L::kCaption_EnableWebCheck()
                                                   : L::kCaption_DisableWebCheck());
}

void Global_CheckET() {
  if (G::gPrefsDisableFutureVersionChecks) {
    Local_CaptionWebCheck();
    return;
  }
  Local_SetCaller(ETPhoneHomeSocket::Create());
  Local_CaptionWebCheck();
}

namespace {
// Sockets replaced before their exchange ended; each ends by its verdict,
// the server's close, an error or the time-out.
std::vector<std::shared_ptr<ETPhoneHomeSocket>> earlier;
}  // namespace

void Local_ReleaseChecks() {
  earlier.clear();
  ETPhoneHomeCaller.reset();
}

void Local_SetCaller(std::shared_ptr<ETPhoneHomeSocket> socket) {
  // Clearing out ended checks here keeps the list from growing as checks are started again.
  std::erase_if(earlier, [](const auto& s) { return s->Finished(); });
  // Without Delayed the socket got no address and can never connect, so it need not be kept.
  if (ETPhoneHomeCaller && ETPhoneHomeCaller != socket && !ETPhoneHomeCaller->Finished() &&
      ETPhoneHomeCaller->Delayed)
    earlier.push_back(ETPhoneHomeCaller);
  ETPhoneHomeCaller = std::move(socket);
}

Text Local_ServerHost() {
  if (!TestServerHost.empty()) return TestServerHost;
  return fw::Trim(sys::InstallationSetting(kServerSetting));
}

int Local_ServerPort() {
  // The test host decides, not the test port, so host and port come from the same source.
  return TestServerHost.empty() ? kServerPort : TestServerPort;
}

int Local_ReplyTimeoutMs() {
  return TestReplyTimeoutMs > 0 ? TestReplyTimeoutMs : kDefaultTimeoutMs;
}

Text Local_VersionToken(const Text& text, std::size_t* end) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  while (i < text.size() && (IsDigit(text[i]) || text[i] == '.')) ++i;
  // A "b" counts only with a digit after it: "6.1beta" gives "6.1", while " 6.1.5b2" gives
  // "6.1.5b2" and an end of 8.
  if (i + 1 < text.size() && (text[i] == 'b' || text[i] == 'B') && IsDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (end) *end = i;
  return text.substr(start, i - start);
}

Version Local_ParseVersion(const Text& token) {
  Version v;
  Text main = token;
  const std::size_t b = fw::Lowercase(token).find('b');
  if (b != Text::npos) {
    const Text pre = token.substr(b + 1);
    // An early return leaves valid false, whatever was filled in so far. The limit of nine digits
    // keeps std::stoull from overflowing.
    if (pre.empty() || pre.size() > kMaxDigits || !std::all_of(pre.begin(), pre.end(), IsDigit))
      return v;
    v.prerelease = true;
    v.prereleaseNumber = std::stoull(pre);
    main = token.substr(0, b);
  }
  if (main.empty()) return v;
  // For "6.1.5b2" the part before the b yields 6, 1 and 5, and prereleaseNumber is 2.
  for (const Text& part : fw::Split(main, ".")) {
    if (part.empty() || part.size() > kMaxDigits || !std::all_of(part.begin(), part.end(), IsDigit))
      return v;
    v.numbers.push_back(std::stoull(part));
  }
  v.valid = true;
  return v;
}

bool Local_IsNewer(const Text& candidate, const Text& current) {
  const Version a = Local_ParseVersion(candidate);
  const Version c = Local_ParseVersion(current);
  if (!a.valid || !c.valid) return false;
  // With 6.1 against 6.1.2 the missing third part is 0, and 0 > 2 makes the candidate not newer.
  const std::size_t n = std::max(a.numbers.size(), c.numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = i < a.numbers.size() ? a.numbers[i] : 0;
    const auto y = i < c.numbers.size() ? c.numbers[i] : 0;
    if (x != y) return x > y;
  }
  // Same release: a release is newer than its pre-releases.
  if (a.prerelease != c.prerelease) return c.prerelease;
  // 6.1.5b3 against 6.1.5b2 gives 3 > 2, so newer; two equal releases give false.
  return a.prerelease && a.prereleaseNumber > c.prereleaseNumber;
}

Verdict Local_JudgeReply(const Text& reply, bool complete) {
  const auto at = Occurrences(reply, kMarker);
  // More than one marker gives no single version to compare, so the reply counts as not newer.
  if (at.size() > 1) return Verdict::NotNewer;
  if (at.empty()) return complete ? Verdict::NotNewer : Verdict::Wait;
  const Text rest = reply.substr(at[0] + std::string(kMarker).size());
  std::size_t end = 0;
  const Text token = Local_VersionToken(rest, &end);
  // More digits may still arrive: "6.2" could become "6.21", so without a line end the verdict
  // waits.
  if (!complete && rest.find_first_of("\r\n", end) == Text::npos) return Verdict::Wait;
  return Local_IsNewer(token, SubAppGlobals::kApplication_Version) ? Verdict::Newer
                                                                   : Verdict::NotNewer;
}

bool Local_ReplyComplete(const Text& reply) {
  const std::size_t headerEnd = reply.find("\r\n\r\n");
  if (headerEnd == Text::npos) return false;
  // The leading line break makes the key match only at the start of a header line.
  const Text key = "\r\ncontent-length:";
  // The two extra bytes keep the line break of the last header line, which the check after the
  // digits needs.
  const Text header = fw::Lowercase(reply.substr(0, headerEnd + 2));
  const std::size_t at = header.find(key);
  // Without a length, the end of the reply is left to the server's close or the time-out.
  if (at == Text::npos) return false;
  std::size_t i = at + key.size();
  while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
  const std::size_t digits = i;
  while (i < header.size() && IsDigit(header[i])) ++i;
  if (i == digits || i - digits > kMaxDigits || header.compare(i, 2, "\r\n") != 0) return false;
  const unsigned long long length = std::stoull(header.substr(digits, i - digits));
  // The subtraction cannot wrap, since the four bytes of the blank line were found.
  return reply.size() - (headerEnd + 4) >= length;
}

}  // namespace ETPhoneHomeModule
