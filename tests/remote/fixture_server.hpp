#pragma once

// A loopback HTTP server for the client's tests: one thread, one connection at a time,
// answering each path with a canned reply and keeping what it was sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vrw::remote::testing {

struct Reply {
  Reply(int s = 200, std::string b = "", std::vector<std::string> extra = {},
        std::size_t missing = 0)
      : status(s), body(std::move(b)), extraHeaders(std::move(extra)), missingBytes(missing) {}
  int status = 200;
  std::string body;
  std::vector<std::string> extraHeaders; // "Location: …"
  // Claims this many more bytes than it sends, then hangs up: a truncated answer.
  std::size_t missingBytes = 0;
};

struct Received {
  std::string method, path, body;
  std::map<std::string, std::string> headers; // names in lower case
};

class FixtureServer {
public:
  FixtureServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("fixture server: cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FixtureServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void reply(const std::string& path, Reply r) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(r);
  }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

private:
  void serve() {
    while (!stopping_) {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) {
        return;
      }
      handle(c);
      ::close(c);
    }
  }

  static bool readMore(int c, std::string& buffer) {
    char chunk[65536];
    const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void handle(int c) {
    std::string in;
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore(c, in)) {
        return;
      }
    }
    Received r;
    const std::string head = in.substr(0, end);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    r.method = first.substr(0, first.find(' '));
    r.path = first.substr(first.find(' ') + 1);
    r.path = r.path.substr(0, r.path.find(' '));
    std::size_t length = 0;
    while (lineEnd != std::string::npos) {
      const std::size_t next = head.find("\r\n", lineEnd + 2);
      const std::string line = head.substr(lineEnd + 2, next - lineEnd - 2);
      lineEnd = next;
      const auto colon = line.find(':');
      if (colon == std::string::npos) {
        continue;
      }
      std::string name = line.substr(0, colon);
      for (auto& ch : name) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (name == "content-length") {
        length = std::stoul(value);
      }
      r.headers[name] = value;
    }
    std::string body = in.substr(end + 4);
    while (body.size() < length && readMore(c, body)) {
    }
    r.body = body.substr(0, length);
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      received_.push_back(r);
      const auto it = replies_.find(r.path);
      reply = it != replies_.end() ? it->second : Reply{404, "{\"message\":\"no such path\"}"};
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\n" +
                      "Content-Type: application/json\r\nConnection: close\r\n" +
                      "Content-Length: " + std::to_string(reply.body.size() + reply.missingBytes) +
                      "\r\n";
    for (const auto& h : reply.extraHeaders) {
      out += h + "\r\n";
    }
    out += "\r\n" + reply.body;
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        return;
      }
      sent += static_cast<std::size_t>(n);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Received> received_;
  std::thread thread_;
};

} // namespace vrw::remote::testing
