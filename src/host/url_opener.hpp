#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrw::host {

// Opens links outside the game. The program is started directly with the address as its one
// argument (never through a shell), and only http and https addresses are accepted.
class UrlOpener {
public:
  explicit UrlOpener(std::string defaultProgram = "xdg-open");

  static bool isOpenable(std::string_view url);

  // Starts `with`, or the default program, on the address. Fails with "refusing to open
  // <url>: only http and https addresses are opened" or "cannot start <program>: <why>".
  void open(const std::string& url, const std::string& with = "");

  // Collects programs that have finished (the event loop calls this every frame).
  void reap();
  // Waits for every program started so far; their exit statuses, in start order.
  std::vector<int> waitAll();
  std::size_t running() const { return children_.size(); }

private:
  std::string defaultProgram_;
  std::vector<int> children_;
};

} // namespace vrw::host
