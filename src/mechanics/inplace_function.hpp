/*
 * Keeps a callable in a fixed, aligned buffer and reaches it through two function pointers chosen
 * at construction, one to call it and one to move or destroy it. Both are null when the object is
 * empty, and moving leaves the source empty.
 */
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace vrw::mechanics {

template <class Signature, std::size_t Capacity = 64> class InplaceFunction;

// An owning, move-only callable stored inside the object: results of mechanics carry one per
// step, so a heap allocation each would add up. A callable that does not fit fails to compile.
template <class R, class... Args, std::size_t Capacity>
class InplaceFunction<R(Args...), Capacity> {
public:
  InplaceFunction() = default;
  InplaceFunction(std::nullptr_t) {}
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, InplaceFunction> &&
           std::is_invocable_r_v<R, std::remove_cvref_t<F>&, Args...>)
      InplaceFunction(F&& f) { // NOLINT(google-explicit-constructor)
    using T = std::remove_cvref_t<F>;
    static_assert(sizeof(T) <= Capacity, "callable too large for InplaceFunction");
    static_assert(alignof(T) <= alignof(std::max_align_t), "callable over-aligned");
    // Moves here are noexcept, so a throwing move would end the program.
    static_assert(std::is_nothrow_move_constructible_v<T>, "callable must move without throwing");
    ::new (static_cast<void*>(storage_)) T(std::forward<F>(f));
    call_ = [](void* s, Args... args) -> R {
      return (*std::launder(static_cast<T*>(s)))(std::forward<Args>(args)...);
    };
    // One function does both jobs: with a null target it only destroys, otherwise it moves first.
    // Either way the source object is gone afterwards.
    manage_ = [](void* to, void* from) noexcept {
      T* source = std::launder(static_cast<T*>(from));
      if (to) {
        ::new (to) T(std::move(*source));
      }
      source->~T();
    };
  }
  InplaceFunction(InplaceFunction&& other) noexcept { takeFrom(other); }
  InplaceFunction& operator=(InplaceFunction&& other) noexcept {
    // Moving onto itself would otherwise destroy the callable before taking it.
    if (this != &other) {
      reset();
      takeFrom(other);
    }
    return *this;
  }
  InplaceFunction(const InplaceFunction&) = delete;
  InplaceFunction& operator=(const InplaceFunction&) = delete;
  ~InplaceFunction() { reset(); }

  explicit operator bool() const { return call_ != nullptr; }
  // Must not be called when empty, since call_ is then null; test with bool first.
  R operator()(Args... args) { return call_(storage_, std::forward<Args>(args)...); }

  void reset() noexcept {
    if (manage_) {
      manage_(nullptr, storage_);
    }
    // Clearing both pointers keeps the destructor from destroying the callable twice.
    call_ = nullptr;
    manage_ = nullptr;
  }

private:
  // Expects this object to be empty: a callable still in the buffer would be overwritten without
  // being destroyed.
  void takeFrom(InplaceFunction& other) noexcept {
    if (other.manage_) {
      other.manage_(storage_, other.storage_);
      call_ = other.call_;
      manage_ = other.manage_;
      other.call_ = nullptr;
      other.manage_ = nullptr;
    }
  }

  alignas(std::max_align_t) std::byte storage_[Capacity];
  R (*call_)(void*, Args...) = nullptr;
  void (*manage_)(void* to, void* from) noexcept = nullptr;
};

} // namespace vrw::mechanics
