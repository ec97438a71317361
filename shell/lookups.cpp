// Placeholder until the lookups are written: every choice returns to the menu at once.
#include "shell/lookups.h"

namespace shell {

void text_lookup(char) {}
void type_lookup() {}
void date_lookup(char) {}
void browse_by_type() {}
void free_text_search() {}
void review_updates() {}

}  // namespace shell
