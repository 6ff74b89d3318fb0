#pragma once

#include <functional>
#include <string_view>

namespace vrw::core {

enum class LogLevel { debug, info, warn, error };

// Diagnostic lines go to standard error. Tests may capture them with a scoped sink.
void logLine(LogLevel level, std::string_view text);
inline void logInfo(std::string_view text) { logLine(LogLevel::info, text); }
inline void logWarn(std::string_view text) { logLine(LogLevel::warn, text); }
inline void logError(std::string_view text) { logLine(LogLevel::error, text); }

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink for the lifetime of the object (single-threaded use: tests and tools).
class ScopedLogSink {
public:
  explicit ScopedLogSink(LogSink sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
  LogSink previous_;
};

} // namespace vrw::core
