/*
 * Reads a release feed and compares major versions, giving a warning text only when the feed's is
 * higher. The fetch throws on a bad answer, while the version functions return nothing for text
 * they can't read, so an odd tag means no warning, not an error.
 */
#include "remote/release_check.hpp"

#include <nlohmann/json.hpp>

namespace vrw::remote {

std::string fetchLatestReleaseTag(HttpTransport& http, const std::string& feedUrl) {
  HttpRequest request;
  request.method = "GET";
  request.url = feedUrl;
  request.headers = {{"Accept", "application/json"}};
  const HttpResponse response = http.send(request);
  if (response.status < 200 || response.status > 299) {
    throw RequestFailure("the release feed answered " + std::to_string(response.status));
  }
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(response.body);
  } catch (const nlohmann::json::exception& e) {
    throw RequestFailure(std::string("SyntaxError: the answer is not JSON: ") + e.what());
  }
  if (!answer.is_object() || !answer.contains("tag_name") || !answer["tag_name"].is_string()) {
    throw RequestFailure("the release feed's answer has no tag_name");
  }
  return answer["tag_name"].get<std::string>();
}

// "v28.1" loses its "v", is cut at the point to "28" and gives 28. Without a point the whole text
// counts, so "28-beta" gives nothing.
std::optional<int> majorVersion(std::string_view version) {
  if (version.starts_with('v') || version.starts_with('V')) {
    version.remove_prefix(1);
  }
  version = version.substr(0, version.find('.'));
  // Nine digits reach at most 999999999, which fits an int, so the sum below can't overflow.
  if (version.empty() || version.size() > 9) {
    return std::nullopt;
  }
  int major = 0;
  for (const char c : version) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    major = major * 10 + (c - '0');
  }
  return major;
}

std::optional<std::string> newerReleaseWarning(std::string_view currentVersion,
                                               std::string_view latestTag) {
  const auto current = majorVersion(currentVersion);
  const auto latest = majorVersion(latestTag);
  // Only a higher major counts: "27.0.0" against "v27.4" gives no warning.
  if (!current || !latest || *latest <= *current) {
    return std::nullopt;
  }
  return "current game version at " + std::to_string(*current) + " (from \"" +
         std::string(currentVersion) + "\") but latest is " + std::to_string(*latest) +
         " (from \"" + std::string(latestTag) + "\")";
}

} // namespace vrw::remote
