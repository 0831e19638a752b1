#pragma once
// Runtime errors of the framework and the catch-all convention.
//
// Only programming faults are exceptions: a nil object, an index out of
// bounds, a type mismatch. I/O outcomes are status values, never exceptions.
//
// Application code ends its handlers in fw::CatchAll, which discards every
// runtime error and returns the default of the result type. The fibre
// library unwinds a killed cooperative thread with an exception of its own;
// CatchAll and Dispatch always let that one through.

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace fw {

class RuntimeException : public std::runtime_error {
 public:
  explicit RuntimeException(const std::string& what, int number = 0)
      : std::runtime_error(what), errorNumber_(number) {}
  int ErrorNumber() const { return errorNumber_; }

 private:
  int errorNumber_;
};

class NilObjectException : public RuntimeException {
 public:
  explicit NilObjectException(const std::string& what = "nil object") : RuntimeException(what, 1) {}
};

class OutOfBoundsException : public RuntimeException {
 public:
  explicit OutOfBoundsException(const std::string& what = "out of bounds")
      : RuntimeException(what, 2) {}
};

class TypeMismatchException : public RuntimeException {
 public:
  explicit TypeMismatchException(const std::string& what = "type mismatch")
      : RuntimeException(what, 3) {}
};

namespace detail {
// Call only inside a catch block: rethrows when the current exception is the
// fibre library's forced unwinding, returns otherwise.
void RethrowIfFibreUnwind();
// Hands the current exception to the unhandled-error hook (inside a catch block).
void ReportUnhandled();
}  // namespace detail

// Runs f and discards any exception it throws (the catch-all convention);
// then calls onError (if given) and returns the default of f's result type.
template <class F>
auto CatchAll(F&& f, const std::function<void()>& onError = {}) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  try {
    return std::forward<F>(f)();
  } catch (...) {
    detail::RethrowIfFibreUnwind();
    if (onError) onError();
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// The framework's own entry into application code (events, handlers, thread
// bodies): nothing escapes into Qt or a fibre entry; what escapes the
// application's own handling goes to the unhandled-error hook.
template <class F>
auto Dispatch(F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  try {
    return std::forward<F>(f)();
  } catch (...) {
    detail::RethrowIfFibreUnwind();
    detail::ReportUnhandled();
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// What happens with an error that no handler caught (tests count them here);
// empty: a line to stderr, and the program carries on.
inline std::function<void(std::exception_ptr)> UnhandledErrorHook;

// Throws NilObjectException when p is null; returns p.
template <class P>
P& CheckNil(P& p, const char* what = "nil object") {
  if (!p) throw NilObjectException(what);
  return p;
}

}  // namespace fw
