/*
 * Builds the application's configuration from its resources and runs work on a thread with a
 * chosen stack size. The caller blocks until that thread ends, so the work and its outcome can
 * live on the caller's stack.
 */
#include "host/app_config.hpp"

#include "host/resource_table.hpp"
#include "image/png.hpp"

#include <cstring>
#include <exception>
#include <pthread.h>

namespace vrw::host {

AppConfig buildAppConfig(const ResourceTable& resources) {
  AppConfig config;
  config.version = VRW_VERSION;
  for (const char* path : iconPaths) {
    try {
      config.icons.push_back(image::decodePng(resources.read(path)));
    } catch (...) {
      core::rethrowWithContext(std::string("application icon ") + path);
    }
  }
  return config;
}

namespace {

struct ThreadWork {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* runWork(void* arg) {
  auto* w = static_cast<ThreadWork*>(arg);
  try {
    (*w->work)();
  } catch (...) {
    // An exception leaving a thread's start function would end the program, so it is stored here
    // for the waiting thread to rethrow.
    w->failure = std::current_exception();
  }
  return nullptr;
}

std::string sizeText(std::size_t bytes) {
  constexpr std::size_t mib = 1024 * 1024;
  // 8388608 becomes "8MiB", while 1000000 stays "1000000 bytes".
  return bytes % mib == 0 ? std::to_string(bytes / mib) + "MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

void runOnThreadWithStack(const std::function<void()>& work, std::size_t stackBytes) {
  ThreadWork w{&work, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, stackBytes);
  if (rc == 0) {
    rc = pthread_create(&thread, &attr, runWork, &w);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    throw ThreadStartError("unable to create thread with " + sizeText(stackBytes) + " stack");
  }
  pthread_join(thread, nullptr);
  if (w.failure) {
    std::rethrow_exception(w.failure);
  }
}

} // namespace vrw::host
