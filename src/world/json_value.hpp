#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace vrw::world {

// A free-form JSON value held inside a plain record (partial states of modifications, what an
// emitter emits) without putting the full JSON header into every file that sees the record.
class JsonValue {
public:
  JsonValue(); // null
  JsonValue(const nlohmann::json& value);
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue();

  const nlohmann::json& get() const;
  nlohmann::json& get();

  bool operator==(const JsonValue& other) const;

private:
  std::unique_ptr<nlohmann::json> value_;
};

} // namespace vrw::world
