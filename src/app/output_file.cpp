/*
 * Writes output files so that the target changes only when everything is on disk under another
 * name: bytes go to a temporary file beside it, and commit closes that and renames it over the
 * target. An OutputFile destroyed without a commit removes its temporary and leaves an earlier
 * target untouched.
 */
#include "app/output_file.hpp"

#include "core/error.hpp"
#include "image/png.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vrw::app {

namespace {

std::string reason() { return std::strerror(errno); }

} // namespace

void InputFiles::add(std::string path) { paths_.push_back(std::move(path)); }

void InputFiles::add(const std::vector<std::string>& paths) {
  paths_.insert(paths_.end(), paths.begin(), paths.end());
}

void InputFiles::refuseAsOutput(const std::string& output) const {
  for (const auto& input : paths_) {
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a link is caught too. With
    // an error code, an output that does not exist yet gives false instead of an exception.
    if (std::filesystem::equivalent(output, input, ec)) {
      throw core::Error("will not write " + output + ": it is the input " + input);
    }
  }
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  if (std::filesystem::is_directory(target_)) {
    throw core::Error("could not write " + target_ + ": it is a directory");
  }
  const std::filesystem::path path(target_);
  // The temporary shares the target's folder because rename cannot cross file systems; "out/a.png"
  // uses "out/.a.png." plus six random characters.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string name = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw core::Error("could not write " + target_ + ": " + reason());
  }
  // mkstemp makes the file private; the output gets the mode a plain new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  temporary_ = name;
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    // The destructor does not run when the constructor throws, so the file is removed here.
    std::remove(temporary_.c_str());
    throw core::Error("could not write " + target_ + ": " + reason());
  }
}

OutputFile::~OutputFile() {
  if (!committed_) {
    out_.close();
    std::remove(temporary_.c_str());
  }
}

void OutputFile::commit() {
  // Closing flushes the last buffered bytes, so a full disk may show only now, still before the
  // rename.
  out_.close();
  if (!out_) {
    throw core::Error("could not write " + target_);
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw core::Error("could not write " + target_ + ": " + reason());
  }
  // The temporary name is gone after the rename, so the destructor has nothing to remove.
  committed_ = true;
}

void writeOutputFile(const std::string& target, std::string_view bytes) {
  OutputFile out(target);
  out.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.commit();
}

void writePngOutput(const std::string& target, const image::Image& image) {
  const auto bytes = image::encodePng(image);
  writeOutputFile(target,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace vrw::app
