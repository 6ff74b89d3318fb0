/*
 * Owns a JSON value on the heap, copied in full on copy, so no two objects share one. A move hands
 * over the pointer and leaves the source empty; both get functions cope with that, the mutable one
 * by creating a fresh null. Copying and comparing go through get and so also work on moved-from
 * objects.
 */
#include "world/json_value.hpp"

#include <nlohmann/json.hpp>

namespace vrw::world {

JsonValue::JsonValue() : value_(std::make_unique<nlohmann::json>()) {}
JsonValue::JsonValue(const nlohmann::json& value)
    : value_(std::make_unique<nlohmann::json>(value)) {}
JsonValue::JsonValue(const JsonValue& other)
    : value_(std::make_unique<nlohmann::json>(other.get())) {}
JsonValue::JsonValue(JsonValue&& other) noexcept : value_(std::move(other.value_)) {}
JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) {
    value_ = std::make_unique<nlohmann::json>(other.get());
  }
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  value_ = std::move(other.value_);
  return *this;
}
// Defined here because unique_ptr needs the complete JSON type to delete it, and the header only
// has a forward declaration.
JsonValue::~JsonValue() = default;

// A moved-from value reads as null rather than dereferencing nothing.
const nlohmann::json& JsonValue::get() const {
  static const nlohmann::json null;
  return value_ ? *value_ : null;
}
nlohmann::json& JsonValue::get() {
  if (!value_) {
    value_ = std::make_unique<nlohmann::json>();
  }
  return *value_;
}

bool JsonValue::operator==(const JsonValue& other) const { return get() == other.get(); }

} // namespace vrw::world
