// Placeholder until the diskette set builder is written: returns to the diskette screen's
// caller at once.
#include "diskettes/lib2disk.h"

namespace diskettes {

void LIB2DISK(const std::string&) {}

}  // namespace diskettes
