#pragma once

#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::image {
struct Image;
}

namespace vrw::app {

// The files a command reads, so that none of them is written over.
class InputFiles {
public:
  void add(std::string path);
  void add(const std::vector<std::string>& paths);
  // Fails when `output` is one of the inputs: the same file on disk, however it is named.
  void refuseAsOutput(const std::string& output) const;

private:
  std::vector<std::string> paths_;
};

// A file a command writes: written beside the target under a temporary name and renamed into
// place on commit, so a failed run leaves what was there before.
class OutputFile {
public:
  // Fails at once when the folder cannot take the file.
  explicit OutputFile(std::string target);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  std::ostream& stream() { return out_; }
  const std::string& target() const { return target_; }
  void commit();

private:
  std::string target_;
  std::string temporary_;
  std::ofstream out_;
  bool committed_ = false;
};

// The whole of `bytes` as `target`, through a temporary file.
void writeOutputFile(const std::string& target, std::string_view bytes);
// The picture as a PNG file, through a temporary file.
void writePngOutput(const std::string& target, const image::Image& image);

} // namespace vrw::app
