/*
 * Judges network presence from interface flags and addresses, unless a test has fixed the answer
 * in one atomic value. No host is contacted, so true does not prove that the internet can be
 * reached.
 */
#include "system/network.h"

#include <QNetworkInterface>
#include <atomic>

namespace sys {
namespace {
// -1: ask the system; 0/1: fixed by a test.
std::atomic<int> g_override{-1};
}  // namespace

bool Network::IsConnected() {
  int fixed = g_override.load();
  if (fixed >= 0) return fixed == 1;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto f = i.flags();
    if (f.testFlag(QNetworkInterface::IsLoopBack)) continue;
    if (!f.testFlag(QNetworkInterface::IsUp) || !f.testFlag(QNetworkInterface::IsRunning)) continue;
    if (!i.addressEntries().isEmpty()) return true;
  }
  return false;
}

void Network::SetConnectedOverride(std::optional<bool> value) {
  g_override.store(value ? (*value ? 1 : 0) : -1);
}

}  // namespace sys
