#include "core/log.hpp"

#include <cstdio>
#include <mutex>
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

// The only process-wide hook of the logger: swapped by ScopedLogSink. Simulations on other
// threads log meanwhile, so it is held under a lock and called on a copy, outside the lock, so
// that a sink may itself log.
struct SinkSlot {
  std::mutex mutex;
  LogSink sink;
};

SinkSlot& sinkSlot() {
  static SinkSlot slot;
  return slot;
}

LogSink exchangeSink(LogSink sink) {
  SinkSlot& slot = sinkSlot();
  const std::lock_guard lock(slot.mutex);
  slot.sink.swap(sink);
  return sink;
}

} // namespace

void logLine(LogLevel level, std::string_view text) {
  LogSink sink;
  {
    SinkSlot& slot = sinkSlot();
    const std::lock_guard lock(slot.mutex);
    sink = slot.sink;
  }
  if (sink) {
    sink(level, text);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
}

ScopedLogSink::ScopedLogSink(LogSink sink) : previous_(exchangeSink(std::move(sink))) {}

ScopedLogSink::~ScopedLogSink() { exchangeSink(std::move(previous_)); }

} // namespace vrw::core
