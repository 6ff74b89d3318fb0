/*
 * Performs one blocking HTTP exchange per send call, each on its own libcurl handle. The address
 * is checked before anything is set up; then, during the transfer, onData gathers the body up to
 * the cap and onProgress watches the cancel flag. Whatever prevents a complete answer becomes a
 * RequestFailure, but an HTTP error status is returned as a normal response for the caller to
 * judge. The cancel flag is never cleared, so a cancelled transport stays unusable.
 */
#include "remote/http.hpp"

#include "core/error.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vrw::remote {

namespace {

// libcurl's global set-up must precede its other use and isn't thread-safe in every build, so all
// transports share this single guarded call.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme, host;
};

// Uses libcurl's own URL parser, so that the host being checked is read by the same rules as the
// host being contacted. With flags 0 no scheme is guessed: "example.org/x" fails instead of
// becoming http.
UrlParts splitUrl(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  const std::string text(url);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    throw RequestFailure("SecurityError: not an address: " + text);
  }
  UrlParts parts;
  for (auto [part, out] :
       {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || !value) {
      throw RequestFailure("SecurityError: not an address: " + text);
    }
    *out = value;
    // libcurl allocated this text, so it must go back through curl_free once copied.
    curl_free(value);
  }
  return parts;
}

struct Received {
  std::string body;
  std::size_t cap = 0;
  bool tooLarge = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::size_t n = size * count;
  // Tested before appending, so the body never exceeds the cap; a body of exactly `cap` bytes
  // still passes.
  if (received->body.size() + n > received->cap) {
    received->tooLarge = true;
    // A short count makes libcurl report a general write error, which is why tooLarge records the
    // real reason for send.
    return 0; // stops the transfer
  }
  received->body.append(data, n);
  return n;
}

using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

int onProgress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Any nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

} // namespace

bool isLoopbackHost(std::string_view host) {
  // The bracketed form is needed because libcurl's parser returns an IPv6 host with its brackets.
  if (host == "localhost" || host == "::1" || host == "[::1]") {
    return true;
  }
  // 127.0.0.0/8 written as a dotted quad.
  if (!host.starts_with("127.")) {
    return false;
  }
  int parts = 0, digits = 0;
  for (const char c : host) {
    if (c == '.') {
      if (digits == 0) {
        return false;
      }
      ++parts;
      digits = 0;
    } else if (c >= '0' && c <= '9' && ++digits <= 3) {
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

void checkAddress(std::string_view url) {
  const UrlParts parts = splitUrl(url);
  if (parts.scheme == "https") {
    return;
  }
  if (parts.scheme == "http" && isLoopbackHost(parts.host)) {
    return;
  }
  throw RequestFailure("SecurityError: the address must use https (plain http only to this "
                       "machine): " +
                       std::string(url));
}

CurlTransport::CurlTransport(HttpLimits limits) : limits_(limits) { globalInit(); }

HttpResponse CurlTransport::send(const HttpRequest& request) {
  checkAddress(request.url);
  if (cancelled_) {
    throw RequestFailure("AbortError: cancelled");
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    throw RequestFailure("NetworkError: could not start a request");
  }
  CURL* c = easy.get();
  Received received;
  received.cap = limits_.maxAnswerBytes;
  Headers headers(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) {
      throw RequestFailure("NetworkError: out of memory");
    }
    // The append returns the head of the whole list, old entries included, so the old pointer must
    // be released, not freed. When the append fails, the old list is still owned and is freed on
    // the throw.
    headers.release();
    headers.reset(grown);
  }
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // checkAddress has seen only this one address, so a redirect is handed back as a 3xx answer
  // instead of being followed to an unchecked one.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L); // off the game thread: no SIGALRM time-outs
  // Keeps a proxy set in the environment from receiving requests meant for this machine.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
  // Stops early when the announced length is over the cap; onData covers answers that announce
  // none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxAnswerBytes));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Varrowind");
  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so request.body must stay unchanged until the transfer ends.
    // The explicit size allows zero bytes in the body.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  // Progress reports are off by default, and without this line onProgress would never run and
  // cancel() couldn't end a transfer.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled_);
  char reason[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, reason);

  const CURLcode code = curl_easy_perform(c);
  // Checked before the general case, which would report the stop made by onData as a NetworkError.
  if (received.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    throw RequestFailure("AbortError: the answer is larger than " +
                         std::to_string(limits_.maxAnswerBytes) + " bytes");
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    throw RequestFailure("AbortError: cancelled");
  }
  if (code != CURLE_OK) {
    const std::string name = code == CURLE_OPERATION_TIMEDOUT ? "TimeoutError" : "NetworkError";
    // The buffer holds the more specific text but may be left empty, so the code's general text
    // stands in.
    throw RequestFailure(name + ": " + (reason[0] ? reason : curl_easy_strerror(code)));
  }
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(received.body);
  return response;
}

} // namespace vrw::remote
