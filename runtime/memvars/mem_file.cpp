/*
 * Converts between memory variables and the bytes of a .MEM file. encode lays each entry out as a
 * 32-byte header followed by its value, and ends the file with 1Ah. decode walks the headers back
 * into entries and stops at the first entry it cannot read whole. skeleton_match picks the names
 * SAVE writes. None of these keep state; they share only the layout constants below.
 */
#include "runtime/memvars/mem_file.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/little_endian.h"

namespace rt::mem {

namespace {
constexpr size_t kEntryHeader = 32;
constexpr size_t kMaxText = 65534;  // the length field also counts the NUL
// The kind bytes are the letters C, N, D and L with bit 7 set. decode masks that bit off, so a
// file holding the plain letters reads the same.
constexpr uint8_t kChar = 0xC3, kNum = 0xCE, kDate = 0xC4, kLogic = 0xCC;

void put_double(std::string& out, double d) {
  uint8_t b[8];
  std::memcpy(b, &d, 8);  // the host is little-endian, as the file
  out.append(reinterpret_cast<const char*>(b), 8);
}

double get_double(const char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

bool is_name(const std::string& n) {
  if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}
}  // namespace

std::string encode(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    const Value& v = e.value;
    uint8_t kind;
    uint16_t size_field;
    switch (v.kind) {
      // Example: "ABC" gives a length field of 4, and the value written below is the three
      // characters followed by a NUL.
      case Kind::kChar: kind = kChar; size_field = uint16_t(std::min(v.str.size(), kMaxText) + 1); break;
      case Kind::kNum: {
        kind = kNum;
        int width = v.width > 0 ? v.width : int(display(v).size());
        // A number without its own width takes the length of its display form. The width goes in
        // the low byte and the decimals in the high byte, each capped at 255, so width 10 with 2
        // decimals stores 020Ah.
        size_field = uint16_t((std::min(width, 255)) | (std::min<int>(v.decimals, 255) << 8));
        break;
      }
      case Kind::kDate: kind = kDate; size_field = 1; break;
      case Kind::kLogic: kind = kLogic; size_field = 1; break;
      default: continue;
    }
    char head[kEntryHeader] = {};
    std::string name = e.name.substr(0, 10);
    name = pc::names::upper(name);
    std::memcpy(head, name.data(), std::min<size_t>(name.size(), 10));
    head[11] = char(kind);
    pc::put16(reinterpret_cast<uint8_t*>(head + 16), size_field);
    out.append(head, kEntryHeader);
    switch (v.kind) {
      case Kind::kChar:
        out.append(v.str.data(), size_t(size_field) - 1);
        out.push_back('\0');
        break;
      case Kind::kNum: put_double(out, v.num); break;
      case Kind::kDate: put_double(out, double(v.date)); break;
      default: out.push_back(v.logic ? '\1' : '\0'); break;
    }
  }
  out.push_back('\x1A');
  return out;
}

std::vector<Entry> decode(std::string_view bytes) {
  std::vector<Entry> out;
  size_t at = 0;
  // The subtraction cannot wrap, because every branch below checks the room left before it
  // advances `at`.
  while (bytes.size() - at >= kEntryHeader) {
    const char* h = bytes.data() + at;
    at += kEntryHeader;
    Entry e;
    e.name.assign(h, strnlen(h, 10));
    e.name = pc::names::upper(e.name);
    const uint8_t lo = uint8_t(h[16]), hi = uint8_t(h[17]);
    const size_t left = bytes.size() - at;
    const char* body = bytes.data() + at;
    switch (uint8_t(h[11]) & 0x7F) {
      case 'C': {
        const size_t len = pc::get16(reinterpret_cast<const uint8_t*>(h + 16));
        // The length counts the trailing NUL, whose byte is skipped, not checked. A zero length
        // gives an empty text and consumes no value bytes.
        if (len > left) return out;
        e.value = Value::chr(std::string(body, len > 0 ? len - 1 : 0));
        at += len;
        break;
      }
      case 'N':
        if (left < 8) return out;
        e.value = Value::number(get_double(body), lo, hi);
        if (!std::isfinite(e.value.num)) e.value.num = 0;
        at += 8;
        break;
      case 'D': {
        if (left < 8) return out;
        double d = get_double(body);
        // Blank for 0, for 1e99 and above, and for anything that is no day number at all.
        e.value = Value::day(std::isfinite(d) && d > 0 && d < 1e99 && d <= 1e8 ? int32_t(d) : 0);
        at += 8;
        break;
      }
      case 'L':
        if (left < 1) return out;
        e.value = Value::boolean(body[0] != 0);
        at += 1;
        break;
      default: return out;  // the length of an unknown kind cannot be told
    }
    // The value was consumed even when the name is rejected, so the next header is still found at
    // the right place.
    if (is_name(e.name)) out.push_back(std::move(e));
  }
  return out;
}

bool skeleton_match(std::string_view name, std::string_view skeleton) {
  auto up = [](char c) { return pc::names::upper(c); };
  for (size_t i = 0;; ++i) {
    const bool name_end = i >= name.size(), skel_end = i >= skeleton.size();
    if (!skel_end && skeleton[i] == '?') {
      if (!name_end) continue;
      // The name ended: trailing "?" match nothing; then the end or a "*" decides.
      size_t j = i;
      while (j < skeleton.size() && skeleton[j] == '?') ++j;
      return j == skeleton.size() || skeleton[j] == '*';
    }
    if (name_end && skel_end) return true;
    if (!name_end && !skel_end && up(name[i]) == up(skeleton[i])) continue;
    return !skel_end && skeleton[i] == '*';
  }
}

}  // namespace rt::mem
