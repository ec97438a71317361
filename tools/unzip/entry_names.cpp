/*
 * Pure string functions: leaves_directory tests an archive name, dos_name builds an 8.3 name,
 * printable masks control bytes. dos_name shares the caller's taken set across calls, so each name
 * it returns is distinct from earlier ones.
 */
#include "tools/unzip/entry_names.h"

#include <algorithm>
#include <cctype>

#include "platform/dos/dos_names.h"

namespace unzip {

bool leaves_directory(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  std::string part;
  // The loop runs one past the end so that the last component is checked too.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (part == "..") return true;
      part.clear();
    } else {
      part += name[i];
    }
  }
  return false;
}

namespace {

// Upper case, at most `n` characters, bytes outside DOS's file name set as "_".
std::string clean(const std::string& s, size_t n) {
  static const std::string kAllowed = "$%'-_@~`!(){}^#&";
  std::string out;
  for (char c : s) {
    if (out.size() == n) break;
    const unsigned char u = static_cast<unsigned char>(pc::names::upper(c));
    const bool plain = u < 0x80 && (std::isalnum(u) || kAllowed.find(char(u)) != std::string::npos);
    out += plain ? char(u) : '_';
  }
  return out;
}

}  // namespace

std::string dos_name(const std::string& entry, std::set<std::string>& taken) {
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole name.
  const std::string last = entry.substr(entry.find_last_of("/\\") + 1);
  std::string base = last, ext;
  const size_t dot = last.rfind('.');
  // A leading dot is not taken as an extension: ".profile" cleans to base "_PROFILE".
  if (dot != std::string::npos && dot > 0) {
    base = last.substr(0, dot);
    ext = last.substr(dot + 1);
  }
  base = clean(base, 8);
  ext = clean(ext, 3);
  if (base.empty()) base = "FILE";
  std::string name = ext.empty() ? base : base + "." + ext;
  for (int n = 1; taken.count(name); ++n) {
    const std::string suffix = "~" + std::to_string(n);
    // The base is shortened to make room for the suffix: "REPORTXX" with "~1" becomes "REPORT~1".
    const std::string b = base.substr(0, 8 - std::min<size_t>(8, suffix.size())) + suffix;
    name = ext.empty() ? b : b + "." + ext;
  }
  taken.insert(name);
  return name;
}

std::string printable(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace unzip
