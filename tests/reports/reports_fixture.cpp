/*
 * Builds the catalogue that the report tests run over and splits their output files into lines.
 * The ReportsPc constructor sets the shared colour, title and flag variables, creates DBTYPES in
 * area 2 and TRUETYPE in area 1 under the alias CATDB, and appends one record per entry. It then
 * flushes and leaves the NAME index on uppe(name) in force, so run_menu starts the main menu over
 * that state. crlf_lines then splits what a report wrote.
 */
#include "tests/reports/reports_fixture.h"

#include <gtest/gtest.h>

#include "runtime/expr/variables.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/read.h"
#include "runtime/files/file_ops.h"
#include "runtime/index/index.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"
#include "shell/main_menu.h"

namespace reports_test {

namespace {

// The name is declared public before it is set, so the variable is public.
void set_public(const char* name, rt::Value v) {
  rt::declare_public(name);
  rt::set_var(name, std::move(v));
}

}  // namespace

std::vector<rt::dbf::FieldSpec> fixture_fields() {
  return {{"NAME", 'C', 10, 0},   {"TYPE", 'C', 50, 0},   {"DESCRIPTIO", 'M', 10, 0}, {"CATNAME", 'C', 8, 0},
          {"DISKNUM", 'N', 3, 0}, {"RELDATE", 'D', 8, 0}, {"PRICE", 'N', 6, 2}};
}

int32_t day(int year, int month, int d) { return rt::julian(year, month, d); }

ReportsPc::ReportsPc(const std::vector<Entry>& entries, std::vector<std::string> host_env)
    : HeadlessProgram(Options{true, std::move(host_env)}) {
  shell::ERRORSYS();
  rt::set_exact(false);
  rt::set_scoreboard(false);
  set_public("NORM", rt::Value::chr("w/b"));
  set_public("HI", rt::Value::chr("+gr/b"));
  set_public("REVERSE", rt::Value::chr("n/w"));
  set_public("UPDATE", rt::Value::boolean(false));
  set_public("TITLE", rt::Value::chr("The TrueType Shareware Catalog"));
  set_public("CNOTICE", rt::Value::chr(""));

  rt::create_table("DBTYPES", {{"TYPE", 'C', 18, 0}, {"DEFINITION", 'C', 60, 0}});
  rt::select(2);
  rt::use("DBTYPES", "DBTYPES");
  rt::create_table("TRUETYPE", fixture_fields());
  rt::select(1);
  rt::use("TRUETYPE", "CATDB");
  rt::WorkArea& a = rt::current_area();
  // Prices rise by 10 in entry order: the first record gets 1.50, the second 11.50, the third
  // 21.50, all as N 6.2.
  double price = 1.5;
  for (const Entry& e : entries) {
    a.append_blank();
    a.replace("NAME", rt::Value::chr(e.name));
    a.replace("TYPE", rt::Value::chr(e.type));
    a.replace("CATNAME", rt::Value::chr(e.catname));
    a.replace("DISKNUM", rt::Value::number(e.disknum));
    a.replace("RELDATE", rt::Value::day(e.reldate));
    a.replace("DESCRIPTIO", rt::Value::chr(e.descriptio));
    a.replace("PRICE", rt::Value::number(price, 6, 2));
    price += 10;
  }
  a.flush();
  // As the main menu finds it: the name index in force.
  rt::index_on("uppe(name)", "NAME");
  rt::set_colour("w/b");
}

// Returns true only when the run ended because the typed keys ran out, not through any other
// ending.
bool ReportsPc::run_menu() {
  return run([] { shell::main_menu(); }).ending == test_support::Ending::kInputExhausted;
}

// For "\r\nA\r\nB" followed by 1Ah this gives "", "A", "B", because every line is begun by CR LF.
// Without the 1Ah the expectation fails, but the last byte is still dropped.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  EXPECT_TRUE(!bytes.empty() && bytes.back() == '\x1a') << "no closing byte";
  const std::string text = bytes.empty() ? bytes : bytes.substr(0, bytes.size() - 1);
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    // When no CR LF is left, npos takes the rest of the text as the last line.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace reports_test
