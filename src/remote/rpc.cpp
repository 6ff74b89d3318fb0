/*
 * Calls a named function of the store over HTTP and returns its JSON answer. remoteCallRequest
 * builds the POST, remoteCall sends it and sorts the outcome, and failWith turns a status outside
 * 200-299 into a RemoteCallError. That error and the one for unreadable JSON are both
 * RequestFailures, so callers can handle them like a failed connection.
 */
#include "remote/rpc.hpp"

#include <nlohmann/json.hpp>

namespace vrw::remote {

namespace {

// Never throws over an odd field: absent or null gives "", and a value that isn't text is written
// as JSON, so a `code` of 42 becomes "42".
std::string textMember(const nlohmann::ordered_json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) {
    return "";
  }
  return it->is_string() ? it->get<std::string>() : it->dump();
}

[[noreturn]] void failWith(const HttpResponse& response) {
  nlohmann::ordered_json record;
  try {
    // When parsing fails, `record` stays null, and the raw body becomes the message further down.
    record = nlohmann::ordered_json::parse(response.body);
  } catch (const nlohmann::json::exception&) {
  }
  if (record.is_object()) {
    std::string message = textMember(record, "message");
    if (message.empty()) {
      message = "the store answered " + std::to_string(response.status);
    }
    throw RemoteCallError(response.status, message, textMember(record, "details"),
                          textMember(record, "hint"), textMember(record, "code"));
  }
  throw RemoteCallError(response.status,
                        response.body.empty()
                            ? "the store answered " + std::to_string(response.status)
                            : response.body,
                        "", "", "");
}

} // namespace

RemoteCallError::RemoteCallError(long status, std::string message, std::string details,
                                 std::string hint, std::string code)
    : RequestFailure(message), status_(status), details_(std::move(details)),
      hint_(std::move(hint)), code_(std::move(code)) {}

HttpRequest remoteCallRequest(const StoreConnection& store, std::string_view function,
                              const nlohmann::ordered_json& arguments) {
  // Starts as an object so that a call whose arguments are all null still sends "{}" and not
  // "null".
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  for (const auto& [name, value] : arguments.items()) {
    // Null marks an argument as not given: {"a": 1, "b": null} is sent as {"a":1}.
    if (!value.is_null()) {
      body[name] = value;
    }
  }
  HttpRequest request;
  request.method = "POST";
  request.url = store.baseUrl + "/rest/v1/rpc/" + std::string(function);
  request.headers = {{"apikey", store.token},
                     {"Authorization", "Bearer " + store.token},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}};
  request.body = body.dump();
  return request;
}

nlohmann::ordered_json remoteCall(HttpTransport& http, const StoreConnection& store,
                                  std::string_view function,
                                  const nlohmann::ordered_json& arguments) {
  const HttpResponse response = http.send(remoteCallRequest(store, function, arguments));
  if (response.status < 200 || response.status > 299) {
    failWith(response);
  }
  // An empty body isn't valid JSON, yet a successful call may have nothing to return, so it
  // becomes JSON null. A caller that needs a record must check for that.
  if (response.body.empty()) {
    return nullptr;
  }
  try {
    return nlohmann::ordered_json::parse(response.body);
  } catch (const nlohmann::json::exception& e) {
    throw RequestFailure(std::string("SyntaxError: the answer is not JSON: ") + e.what());
  }
}

} // namespace vrw::remote
