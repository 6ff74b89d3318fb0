#pragma once

#include <memory>

namespace vrw::world {

// An owning pointer that copies what it points to, so a record can hold another record of its
// own kind (Dorl carrying an item) and still copy like a value. Empty means null.
template <class T> class ValuePtr {
public:
  ValuePtr() = default;
  ValuePtr(std::nullptr_t) {}
  explicit ValuePtr(T value) : p_(std::make_unique<T>(std::move(value))) {}
  ValuePtr(const ValuePtr& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  ValuePtr(ValuePtr&&) noexcept = default;
  ValuePtr& operator=(const ValuePtr& other) {
    if (this != &other) {
      p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    }
    return *this;
  }
  ValuePtr& operator=(ValuePtr&&) noexcept = default;
  ValuePtr& operator=(std::nullptr_t) {
    p_.reset();
    return *this;
  }

  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_.get(); }
  T& operator*() const { return *p_; }
  T* operator->() const { return p_.get(); }

  bool operator==(const ValuePtr& other) const {
    return p_ && other.p_ ? *p_ == *other.p_ : p_ == other.p_;
  }

private:
  std::unique_ptr<T> p_;
};

} // namespace vrw::world
