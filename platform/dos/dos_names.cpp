/*
 * Implements the DOS name rules declared in the header, all working on plain strings with no file
 * system access. Validity checks share one scanner that can let "*" and "?" through for patterns.
 * Wildcard matching and target-pattern renaming both split the name and the pattern at the last
 * dot and then handle base and extension separately.
 */
#include "platform/dos/dos_names.h"

#include <cstring>

namespace pc::names {

std::string upper(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

bool forbidden_char(unsigned char c) {
  // Control bytes, the blank and DEL are refused; bytes from 0x80 up (code page 437 letters) are
  // not in the list and pass.
  if (c <= 0x20 || c == 0x7F) return true;
  return c != 0 && std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

namespace {

// Splits at the last "."; "." and ".." are whole bases.
void split(const std::string& name, std::string& base, std::string& ext, bool& has_dot) {
  // The last dot decides, so "A.B.C" splits into base "A.B" and extension "C"; a name ending in
  // "." gets an empty extension.
  const auto dot = name.rfind('.');
  if (name == "." || name == ".." || dot == std::string::npos) {
    base = name;
    ext.clear();
    has_dot = false;
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
  has_dot = true;
}

bool check(const std::string& name, bool wildcards) {
  if (name.empty() || name == "." || name == "..") return false;
  // Dots are counted rather than refused, so "A.B" passes while "A.B.C" fails below.
  size_t dots = 0;
  for (unsigned char c : name) {
    if (c == '.') {
      ++dots;
      continue;
    }
    // Wildcards are skipped only for patterns; in names "*" and "?" fall to forbidden_char and are
    // refused.
    if ((c == '*' || c == '?') && wildcards) continue;
    if (forbidden_char(c)) return false;
  }
  if (dots > 1) return false;
  // A base is needed; "NAME." was already cut to "NAME" by the path parser.
  return name.front() != '.' && name.back() != '.';
}

bool same_char(char a, char b) {
  if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
  if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
  return a == b;
}

// One part (base or extension) as DOS matches it in its blank-padded field.
bool match_part(const std::string& pattern, const std::string& part) {
  size_t i = 0;
  for (char p : pattern) {
    // A star ends the comparison at once, so anything after it in the pattern is ignored: "A*B"
    // matches "AXYZ".
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;  // beyond the end it matches the padding
      continue;
    }
    if (i >= part.size() || !same_char(p, part[i])) return false;
    ++i;
  }
  return i == part.size();
}

}  // namespace

bool valid_name(const std::string& name) { return check(name, false); }
bool valid_pattern(const std::string& pattern) { return check(pattern, true); }

bool wildcard_match(const std::string& pattern, const std::string& name) {
  std::string pbase, pext, nbase, next;
  bool pdot, ndot;
  split(pattern, pbase, pext, pdot);
  split(name, nbase, next, ndot);
  // The dot flags are not consulted; a missing dot gives an empty extension pattern, which only an
  // empty extension satisfies.
  return match_part(pbase, nbase) && match_part(pext, next);
}

namespace {

std::string part_from_pattern(const std::string& part, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The star copies the part from the same position onward: "AB*" on "XYZW" gives "AB" + "ZW" =
    // "ABZW".
    if (pattern[i] == '*') return out + (i < part.size() ? part.substr(i) : "");
    if (pattern[i] == '?') {
      if (i < part.size()) out += part[i];
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

std::string name_from_pattern(const std::string& name, const std::string& pattern) {
  std::string nbase, next, pbase, pext;
  bool ndot, pdot;
  split(name, nbase, next, ndot);
  split(pattern, pbase, pext, pdot);
  const std::string base = part_from_pattern(nbase, pbase);
  const std::string ext = part_from_pattern(next, pext);
  // An empty extension drops the dot: "A.TXT" with pattern "*." gives "A", not "A.".
  return ext.empty() ? base : base + "." + ext;
}

std::string device_name(const std::string& name) {
  // The base is cut at the first dot, so "LPT1.TXT.OLD" still becomes "LPT1"; a name without a dot
  // is taken whole, since substr up to npos keeps everything.
  const std::string base = upper(name.substr(0, name.find('.')));
  if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return "PRN";
  if (base == "NUL" || base == "CON") return base;
  if (base == "AUX" || base == "COM1" || base == "COM2" || base == "COM3" || base == "COM4")
    return "AUX";
  return "";
}

}  // namespace pc::names
