#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vrw::mechanics {

template <class Signature> class FunctionRef;

// A non-owning reference to something callable: two pointers, never allocates. The callable
// must outlive every call made through the reference. Empty when default-constructed.
template <class R, class... Args> class FunctionRef<R(Args...)> {
public:
  FunctionRef() = default;
  FunctionRef(std::nullptr_t) {}
  FunctionRef(R (*f)(Args...)) {
    if (f) {
      target_.function = reinterpret_cast<void (*)()>(f);
      call_ = [](Target t, Args... args) -> R {
        return reinterpret_cast<R (*)(Args...)>(t.function)(std::forward<Args>(args)...);
      };
    }
  }
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           !std::is_pointer_v<std::remove_cvref_t<F>> && std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f) // NOLINT(google-explicit-constructor): passed like a plain callback
      : call_([](Target t, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(t.object),
                             std::forward<Args>(args)...);
        }) {
    target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

private:
  // Object and function pointers do not convert into each other portably.
  union Target {
    void* object = nullptr;
    void (*function)();
  };
  Target target_;
  R (*call_)(Target, Args...) = nullptr;
};

} // namespace vrw::mechanics
