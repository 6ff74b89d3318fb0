#pragma once

// The main menu's top bar marks a newer published release. The feed is read once, by a GET of
// its address (off unless the address is set); its `tag_name` is the latest release's tag.
#include "remote/http.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrw::remote {

// The tag of the latest release. Fails like a remote call: RequestFailure for an answer that
// is not 2xx, not JSON or has no text `tag_name`.
std::string fetchLatestReleaseTag(HttpTransport& http, const std::string& feedUrl);

// The number before the first point, after an optional leading "v"; absent when there is none.
std::optional<int> majorVersion(std::string_view version);

// When the tag's major version is higher than the current one: "current game version at 27
// (from "27.0.0") but latest is 28 (from "v28.1")". Absent otherwise.
std::optional<std::string> newerReleaseWarning(std::string_view currentVersion,
                                               std::string_view latestTag);

} // namespace vrw::remote
