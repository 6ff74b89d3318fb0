/*
 * Starts an external program on a web address and remembers the process ids of the children.
 * open() checks the address, spawns the program and records its id. reap() and waitAll() later
 * collect the exit statuses from the system and drop the ids, so finished children do not linger
 * as zombies.
 */
#include "host/url_opener.hpp"

#include "core/error.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vrw::host {

UrlOpener::UrlOpener(std::string defaultProgram) : defaultProgram_(std::move(defaultProgram)) {}

bool UrlOpener::isOpenable(std::string_view url) {
  std::string head;
  for (char c : url.substr(0, 8)) {
    head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::size_t rest = head.starts_with("https://") ? 8 : head.starts_with("http://") ? 7 : 0;
  if (rest == 0 || url.size() <= rest || url[rest] == '/') {
    return false;
  }
  // No spaces or control characters: a real address has them percent-encoded.
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

void UrlOpener::open(const std::string& url, const std::string& with) {
  if (!isOpenable(url)) {
    throw core::Error("refusing to open " + url + ": only http and https addresses are opened");
  }
  const std::string& program = with.empty() ? defaultProgram_ : with;
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                          nullptr};
  pid_t pid = 0;
  // The error number is the return value, so strerror gets rc and not errno.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    throw core::Error("cannot start " + program + ": " + std::strerror(rc));
  }
  children_.push_back(pid);
}

void UrlOpener::reap() {
  std::erase_if(children_, [](int pid) {
    int status = 0;
    // 0 means still running and keeps the entry; both the id and -1 (nothing left to wait for)
    // remove it.
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

std::vector<int> UrlOpener::waitAll() {
  std::vector<int> statuses;
  for (int pid : children_) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
      // A program ended by a signal has no exit code; -1 holds its place in the start order.
      statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    } else {
      statuses.push_back(-1);
    }
  }
  children_.clear();
  return statuses;
}

} // namespace vrw::host
