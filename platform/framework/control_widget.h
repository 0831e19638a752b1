#pragma once
// Base of the Qt widgets behind controls (framework internal).
//
// The widget holds a plain pointer to its control; the control cuts it
// (Detach) when it goes or its window closes. RaiseEvent is how the widget
// calls into its control (an event, or a user action such as a click):
// nothing once the control is gone, the control kept alive for the call, and
// nothing escaping into Qt (Dispatch).

#include <QKeyEvent>
#include <functional>
#include <type_traits>
#include <utility>

#include "framework/control.h"
#include "framework/errors.h"
#include "framework/keys.h"
#include "framework/window.h"

namespace fw::detail {

template <class QtBase, class C>
class ControlWidget : public QtBase, public WidgetLink {
 public:
  ControlWidget(QWidget* parent, C* o) : QtBase(parent), owner(o) {}
  C* owner;
  void Detach() override { owner = nullptr; }

 protected:
  // event(control, args...): its result, or the default when the control is gone.
  template <class Event, class... A>
  std::invoke_result_t<Event, C&, A...> RaiseEvent(Event event, A&&... args) {
    using R = std::invoke_result_t<Event, C&, A...>;
    if (!owner) return R();
    auto keep = owner->shared_from_this();
    return Dispatch([&]() -> R { return std::invoke(event, *owner, std::forward<A>(args)...); });
  }

  // Routes a key press through the control and its window (keys.h); a key
  // left to the widget goes to the Qt base's own handling when `own` is set.
  // False when the control is gone (nothing was done).
  bool RouteKeyPress(QKeyEvent* e, bool own = true) {
    if (!owner) return false;
    auto keep = owner->shared_from_this();
    RouteKey(owner, owner->Window().get(), e, own ? &BaseKeyPress : nullptr, own ? this : nullptr);
    return true;
  }

 private:
  static void BaseKeyPress(void* self, QKeyEvent* e) {
    static_cast<ControlWidget*>(self)->QtBase::keyPressEvent(e);
  }
};

}  // namespace fw::detail
