/*
 * Prepares the diskette in the drive named by DRIVE and DR. With FORMAT "Y" it formats the
 * diskette, and after each replacement it formats again until free space equals MAXBYTES exactly.
 * Otherwise it deletes every file, and while free space stays below MAXBYTES the operator replaces
 * the diskette (which is then emptied again) or has it formatted. The format and delete commands
 * read their answers from N.$$$ and Y.$$$, so write_answer_files must run first.
 */
#include "diskettes/cleardsk.h"

#include <string>

#include "common/program_vars.h"
#include "platform/fat/diskettes.h"
#include "runner/runner.h"
#include "runtime/expr/expr.h"
#include "runtime/expr/variables.h"
#include "runtime/files/lowfile.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/read.h"
#include "runtime/screen/screen.h"

namespace diskettes {

namespace {

using common::text_var;
using common::number_var;
using common::colour_of;

void run(const char* command) { RUNSAVCL(rt::Value::chr(""), rt::Value::chr(rt::substitute(command))); }

void format_disk() {
  rt::line_output();
  run("format &drive.: /U <n.$$$");
}

void delete_files() {
  rt::line_output();
  run("del &drive.:*.* <y.$$$");
}

double free_space() { return rt::DISKSPACE(int(number_var("DR"))); }

// The operator has put another diskette into the drive.
void replaced() {
  const int dr = int(number_var("DR"));
  // Only DR 1 and 2 (A and B, since the builder's set_drive stores the letter code minus 64) get a
  // new diskette here.
  if (dr == 1 || dr == 2) pc::insert_new_diskette(dr - 1);
}

void bells() { rt::line_output_same_line({rt::Value::chr("\a\a\a")}); }

}  // namespace

void CLEARDSK() {
  rt::Procedure proc("CLEARDSK");
  const double maxbytes = number_var("MAXBYTES");
  if (text_var("FORMAT") == "Y") {
    format_disk();
    SETRESTSCR(rt::Value::boolean(true));
    SETRESTDIR(rt::Value::boolean(true));
    SETEMS(rt::Value::boolean(true));
    // The check is exact equality, so any diskette showing fewer free bytes than MAXBYTES (1457664
    // from the builder) is formatted again.
    while (free_space() != maxbytes) {
      bells();
      colour_of("NORM");
      rt::erase_to_end_of_line(24, 0);
      rt::say(24, 0, "Diskette screwed up! Replace!");
      rt::discard_pending_keys();
      // The key is stored in M but never examined; any key means the diskette was replaced.
      rt::set_var("M", rt::Value::number(rt::inkey(0)));
      replaced();
      format_disk();
    }
    return;
  }
  delete_files();
  while (free_space() < maxbytes) {
    bells();
    colour_of("NORM");
    rt::clear_to_end_of_screen(22, 0);
    rt::set_var("ANSR", rt::Value::chr("F"));
    const std::string question = "Diskette screwed up! Replace (R) or Format (F)?";
    rt::say(22, 0, question);
    // ANSR starts as "F", so Enter formats; "!" upper-cases the answer, and the condition accepts
    // only F or R.
    rt::get_field(22, int(question.size()) + 1, "ANSR", "!", "ansr$'FR'");
    rt::say(23, 5, "(Replace disk before answering \"R\")");
    rt::discard_pending_keys();
    rt::read_fields();
    if (text_var("ANSR") == "F") {
      rt::clear_screen();
      format_disk();
    } else {
      replaced();
      delete_files();
    }
  }
}

void write_answer_files() {
  // With the console off, the lines go only to the alternate file; its name is cleared before the
  // next file is named.
  rt::set_alternate_file("N.$$$");
  rt::set_alternate(true);
  rt::set_console(false);
  rt::line_output();
  rt::line_output({rt::Value::chr("n")});
  rt::line_output();
  rt::set_console(true);
  rt::set_alternate(false);
  rt::set_alternate_file("");

  rt::set_alternate_file("Y.$$$");
  rt::set_alternate(true);
  rt::set_console(false);
  rt::line_output_same_line({rt::Value::chr("y")});
  rt::line_output();
  rt::set_console(true);
  rt::set_alternate(false);
  rt::set_alternate_file("");
}

}  // namespace diskettes
