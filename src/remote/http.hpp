#pragma once

// One HTTP exchange at a time, over libcurl, with the safety the game needs for addresses it
// reads from settings: https only (plain http only to this machine), certificates verified,
// no redirects followed, time-outs, and a cap on the answer's size.
#include "core/error.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::remote {

// A request that failed as a request: refused, not sent, no usable answer, or an answer of the
// wrong form. A copy kept from an earlier answer may stand in for it.
class RequestFailure : public core::Error {
public:
  using core::Error::Error;
};

struct HttpRequest {
  std::string method = "POST"; // or "GET"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpLimits {
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds totalTimeout{20000};
  std::size_t maxAnswerBytes = std::size_t{32} << 20;
};

// Fails with a RequestFailure whose message is the failure's name, ": " and what went wrong
// ("NetworkError: Couldn't connect to server") when nothing usable came back.
class HttpTransport {
public:
  virtual ~HttpTransport() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
  // Ends the requests under way soon ("AbortError: cancelled") and refuses later ones: for
  // leaving the program without waiting out a slow network.
  virtual void cancel() {}
};

class CurlTransport final : public HttpTransport {
public:
  explicit CurlTransport(HttpLimits limits = {});
  HttpResponse send(const HttpRequest& request) override;
  void cancel() override { cancelled_ = true; }

private:
  HttpLimits limits_;
  std::atomic<bool> cancelled_{false};
};

// Whether the address names this machine (localhost, 127.0.0.0/8, ::1).
bool isLoopbackHost(std::string_view host);
// Fails (RequestFailure) with "SecurityError: …" unless the address is https, or http to a loopback
// host.
void checkAddress(std::string_view url);

} // namespace vrw::remote
