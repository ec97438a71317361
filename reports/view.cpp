// Placeholder until the archive contents viewer is written: returns at once, so the record
// screen is simply drawn again.
#include "reports/view.h"

namespace reports {

void VIEW(std::string&) {}

}  // namespace reports
