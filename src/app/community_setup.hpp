#pragma once

// The community store's client as the program sets it up: settings from the environment, the
// offline copies in the data folder's storage, the built-in campaign from the resources.
#include "remote/community_client.hpp"
#include "remote/http.hpp"
#include "remote/store_settings.hpp"

#include <memory>

namespace vrw::app {

struct Community {
  remote::RemoteSettings settings;
  remote::CurlTransport http;
  remote::CommunityClient client;

  explicit Community(storage::KeyValueStorage* offline,
                     remote::RemoteSettings s = remote::remoteSettingsFromEnvironment());
};

} // namespace vrw::app
