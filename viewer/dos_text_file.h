// A text file opened read-only through DOS (the small PC's file handles).
#pragma once

#include <string>

#include "viewer/text_file.h"

namespace viewer {

class DosTextFile : public TextFile {
 public:
  // Opens `path` for reading; ok() tells whether it opened.
  explicit DosTextFile(const std::string& path);
  ~DosTextFile() override;
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  bool ok() const { return handle_ >= 0; }
  int64_t length() const override { return length_; }
  size_t read_at(int64_t offset, uint8_t* buffer, size_t count) override;

 private:
  int handle_ = -1;
  int64_t length_ = 0;
};

}  // namespace viewer
