/*
 * Builds the directory browser screen: a heading on row 0, two help lines on rows 23 and 24, and
 * between them a DBEDIT table over the current catalogue. Each column of the table shows one field
 * from FIELDS under the heading at the same index in FNAMES.
 */
#include "browse/browse.h"

#include "common/program_vars.h"
#include "runtime/expr/value.h"
#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/dbedit.h"
#include "runtime/screen/screen.h"
#include "common/frame.h"

namespace browse {

using common::colour_of;
using common::logic_var;
using common::text_var;

namespace {

// Makes an array with one character value per text, in the given order.
rt::Value text_array(std::initializer_list<const char*> texts) {
  rt::Value a = rt::Value::array(texts.size());
  size_t i = 0;
  for (const char* t : texts) (*a.arr)[i++] = rt::Value::chr(t);
  return a;
}

}  // namespace

void BROWSE() {
  rt::Procedure proc("BROWSE");
  const rt::Value fields = text_array({"type", "name", "reldate", "filesize"});
  const rt::Value fnames = text_array({"Product Type", "Product Name", "Date", "Size"});
  rt::declare_private("FIELDS", fields);
  rt::declare_private("FNAMES", fnames);

  // The screen is white on blue in both colour schemes.
  colour_of("NORM");
  rt::set_colour("w/b");
  rt::clear_screen();
  colour_of("HI");
  common::centred_heading(0, text_var("TITLE") + text_var("CNOTICE"));
  colour_of("REVERSE");
  // Rows 23 onwards are cleared in the reverse colour before the two help lines go on them.
  rt::clear_to_end_of_screen(23, 0);
  rt::say(23, 8, "Select with arrow keys PgUp,PgDn, etc., then press <Enter> Key.");
  rt::say(24, 8, "0 file size means the product is not in your library or update.");
  colour_of("NORM");
  // The table fills rows 1 to 22, between the heading and the help lines.
  rt::DBEDIT(1, 0, 22, 79, fields, "", rt::Value(), fnames);
}

}  // namespace browse
