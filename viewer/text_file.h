// The file a text window reads from: a length fixed when it was opened and reads at any offset.
// The viewer reaches its file only through this, so a piece can be read from a DOS handle
// or, in the viewer's own tests, from anything else that holds bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viewer {

class TextFile {
 public:
  virtual ~TextFile() = default;
  // Length of the file when it was opened.
  virtual int64_t length() const = 0;
  // Reads up to `count` bytes at `offset`; returns how many arrived. A failed read returns 0:
  // the viewer counts it as the end of the data.
  virtual size_t read_at(int64_t offset, uint8_t* buffer, size_t count) = 0;
};

}  // namespace viewer
