#include "core/log.hpp"

#include <cstdio>
#include <string>

namespace vrw::core {

namespace {

const char* levelName(LogLevel level) {
  switch (level) {
  case LogLevel::debug: return "debug";
  case LogLevel::info: return "info";
  case LogLevel::warn: return "warn";
  case LogLevel::error: return "error";
  }
  return "?";
}

// The only process-wide hook of the logger: swapped by ScopedLogSink.
LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

} // namespace

void logLine(LogLevel level, std::string_view text) {
  if (const auto& sink = currentSink()) {
    sink(level, text);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
}

ScopedLogSink::ScopedLogSink(LogSink sink) : previous_(std::move(currentSink())) {
  currentSink() = std::move(sink);
}

ScopedLogSink::~ScopedLogSink() { currentSink() = std::move(previous_); }

} // namespace vrw::core
