// VIEW: the archive contents viewer opened from the record screen with key V. It unpacks the
// entry's ZIP file into the work directory, lists the files and shows the one chosen.
#pragma once

#include <string>

namespace reports {

// Shows the contents of the archive `zipfile` (the entry's CATNAME followed by ".ZIP"),
// passed by reference as the record screen hands it over. Leaving the file list with Esc
// leaves one Esc pending, which takes the user back past the record screen as well.
void VIEW(std::string& zipfile);

}  // namespace reports
