#include "framework/errors.h"

#include <boost/context/fiber.hpp>
#include <cstdio>

namespace fw {
namespace {

void DefaultHook(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unhandled error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled error\n");
  }
}

UnhandledErrorHook& Hook() {
  static UnhandledErrorHook hook = DefaultHook;
  return hook;
}

}  // namespace

namespace detail {

void RethrowIfFibreUnwind() {
  try {
    throw;
  } catch (const boost::context::detail::forced_unwind&) {
    throw;
  } catch (...) {
  }
}

void ReportUnhandled() {
  auto p = std::current_exception();
  if (!p) return;
  auto hook = Hook();
  if (!hook) return;
  try {
    hook(p);
  } catch (...) {
    RethrowIfFibreUnwind();
  }
}

}  // namespace detail

UnhandledErrorHook SetUnhandledErrorHook(UnhandledErrorHook hook) {
  auto old = std::move(Hook());
  Hook() = hook ? std::move(hook) : UnhandledErrorHook(DefaultHook);
  return old;
}

}  // namespace fw
