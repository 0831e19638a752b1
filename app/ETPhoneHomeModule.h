#pragma once
// The web version check: once at start-up, and each time File > Web Check
// switches it on, the maker's web server is asked for its version file; a
// newer version opens the new-version window. Everything else is silent.
//
// The server is the installation setting "VersionCheckHost"; it has no
// default, and while it is unset nothing is sent.

#include <memory>
#include <string>
#include <vector>

#include "framework/text.h"

class ETPhoneHomeSocket;

namespace ETPhoneHomeModule {

using fw::Text;

// The socket of the latest check.
inline std::shared_ptr<ETPhoneHomeSocket> ETPhoneHomeCaller;

// Makes `socket` the latest check. An earlier check that has not ended is
// kept until it has (it still connects, judges and may open its window).
void Local_SetCaller(std::shared_ptr<ETPhoneHomeSocket> socket);
// At the end of the process: lets go of every check.
void Local_ReleaseChecks();

// Start-up: captions File > Web Check and, unless checks are off, creates
// the socket, which connects one second later.
void Global_CheckET();

// Captions File > Web Check from gPrefsDisableFutureVersionChecks.
void Local_CaptionWebCheck();

// ---- the server ----
inline constexpr const char* kServerSetting = "VersionCheckHost";
inline constexpr int kServerPort = 80;
// "" when the setting is unset.
Text Local_ServerHost();
int Local_ServerPort();
// Tests point the check at a local server here; an empty host: the setting.
inline Text TestServerHost;
inline int TestServerPort = 0;

// ---- reading the reply ----
inline constexpr const char* kMarker = "Current Version:";
inline constexpr std::size_t kReplyLimit = 64 * 1024;
inline constexpr int kDefaultTimeoutMs = 15000;
int Local_ReplyTimeoutMs();
// Tests shorten the wait here; 0: kDefaultTimeoutMs.
inline int TestReplyTimeoutMs = 0;

// A version: dotted numbers with an optional pre-release number ("6.1.5b2").
struct Version {
  bool valid = false;
  std::vector<unsigned long long> numbers;
  bool prerelease = false;
  unsigned long long prereleaseNumber = 0;
};

// The version token at the start of `text`: blanks skipped, then digits and
// dots, then an optional "b" (any case) followed by digits; reading stops at
// anything else. `end` receives the offset just past the token.
Text Local_VersionToken(const Text& text, std::size_t* end = nullptr);
Version Local_ParseVersion(const Text& token);
// Whether `candidate` is newer than `current`: dotted numbers compare part
// by part (missing parts count as 0); "XbN" is a pre-release of X, older
// than X. An invalid candidate is never newer.
bool Local_IsNewer(const Text& candidate, const Text& current);

enum class Verdict { Wait, NotNewer, Newer };
// Judges the bytes received so far. Until the reply is complete a verdict
// needs the marker exactly once with a line end after its version; at the
// end of the reply the version may end the data.
Verdict Local_JudgeReply(const Text& reply, bool complete);
// Whether an HTTP reply is complete by its Content-Length: the header has
// ended and at least that many body bytes follow it.
bool Local_ReplyComplete(const Text& reply);

}  // namespace ETPhoneHomeModule
