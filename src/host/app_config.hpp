#pragma once

#include "core/error.hpp"
#include "image/image.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vrw::host {

class ResourceTable;

struct WindowConfig {
  std::string label = "main";
  std::string title = "Varrowind";
  int width = 800; // logical pixels
  int height = 600;
};

// Fixed at build time.
struct AppConfig {
  std::string productName = "Tessarel Varrowind";
  std::string version;
  std::string identifier = "com.tessarel.varrowind";
  WindowConfig window;
  std::vector<image::Image> icons; // 32, 128 and 256 pixels square
};

inline constexpr const char* iconPaths[] = {"/assets/icon-32.png", "/assets/icon-128.png",
                                            "/assets/icon-256.png"};

// The configuration with its icons decoded from the resources.
AppConfig buildAppConfig(const ResourceTable& resources);

inline constexpr std::size_t configurationStackBytes = 8 * 1024 * 1024;

// When the thread itself cannot be made.
class ThreadStartError : public core::Error {
public:
  using core::Error::Error;
};

// Runs `work` on a thread of its own with that much stack and waits for it; a failure inside
// is rethrown here. Fails with ThreadStartError "unable to create thread with 8MiB stack"
// (for the default size) when the thread cannot be made.
void runOnThreadWithStack(const std::function<void()>& work,
                          std::size_t stackBytes = configurationStackBytes);

} // namespace vrw::host
