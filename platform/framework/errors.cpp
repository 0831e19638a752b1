/*
 * Sorts the exception being handled: fibre unwinding continues, while other errors can go to a
 * replaceable hook or, by default, to stderr.
 */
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

}  // namespace

namespace detail {

// The bare throw raises the current exception again just to test its type; with none active it
// would end the program.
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
  // A copy: the hook may be replaced while it runs.
  auto hook = UnhandledErrorHook ? UnhandledErrorHook
                                 : std::function<void(std::exception_ptr)>(DefaultHook);
  try {
    hook(p);
  } catch (...) {
    RethrowIfFibreUnwind();
  }
}

}  // namespace detail

}  // namespace fw
