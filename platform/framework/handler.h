#pragma once
// Raising an owner's handler from an event method: Event_<Name> calls
// RaiseHandler(on<Name>, *this, arguments...). Without a handler it does
// nothing and returns the default of the handler's result (false for the
// events that report whether they handled something).

#include <functional>
#include <type_traits>
#include <utility>

namespace fw {

template <class R, class Sender, class... A>
R RaiseHandler(const std::function<R(Sender&, A...)>& handler, std::type_identity_t<Sender>& sender,
               std::type_identity_t<A>... args) {
  if (handler) return handler(sender, std::forward<A>(args)...);
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace fw
