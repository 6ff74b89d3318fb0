#pragma once

// Remote procedure calls of a PostgREST store: POST base + "/rest/v1/rpc/" + function with the
// arguments as a JSON object, the token as `apikey` and as a bearer token.
#include "core/error.hpp"
#include "remote/http.hpp"
#include "remote/store_settings.hpp"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::remote {

// What a store answered instead of a result: its error record (message, details, hint, code),
// or the answer's text as the message when it was not JSON.
class RemoteCallError : public RequestFailure {
public:
  RemoteCallError(long status, std::string message, std::string details, std::string hint,
                  std::string code);
  long status() const { return status_; }
  const std::string& details() const { return details_; }
  const std::string& hint() const { return hint_; }
  const std::string& code() const { return code_; }

private:
  long status_;
  std::string details_, hint_, code_;
};

// The request a call sends; members of `arguments` that are null are left out.
HttpRequest remoteCallRequest(const StoreConnection& store, std::string_view function,
                              const nlohmann::ordered_json& arguments);

// The parsed answer (null for an empty one). A non-2xx answer fails with RemoteCallError, one
// that is not JSON with "SyntaxError: …", one never sent with the transport's failure.
nlohmann::ordered_json remoteCall(HttpTransport& http, const StoreConnection& store,
                                  std::string_view function,
                                  const nlohmann::ordered_json& arguments);

} // namespace vrw::remote
