// Placeholder until the copy command is written: returns at once, so the record screen is
// simply drawn again.
#include "diskettes/fcopy.h"

namespace diskettes {

void FCOPY() {}

}  // namespace diskettes
