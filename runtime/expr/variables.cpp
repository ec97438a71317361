// The variable table and the procedure call stack.
//
// Each name (its key: upper case, 10 characters) has a stack of definitions. The visible one
// is the top. Publics sit at the bottom of their stack; a private is pushed on top and owned
// by the call depth that declared or created it. Since a procedure's callees have always
// returned before it creates another private, the owners in a stack never decrease upwards,
// so a returning procedure releases its privates by popping the stacks it touched while the
// top belongs to its depth or deeper.
//
// Definitions live in deques, so a Value* handed out stays valid while other definitions of
// the same name come and go (a variable passed by reference to a procedure that hides it).
#include "runtime/expr/variables.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_names.h"
#include "runtime/errors/errors.h"

namespace rt {

namespace {

constexpr int kPublicOwner = -1;

struct Definition {
  Value value;
  int owner = kPublicOwner;  // call depth of the owning procedure, or kPublicOwner
  uint64_t order = 0;        // creation order, for SAVE
};

struct Frame {
  std::string name;
  int line = 0;
  std::vector<std::string> touched;  // keys of the privates this procedure created
};

struct Table {
  std::unordered_map<std::string, std::deque<Definition>> vars;
  std::vector<Frame> frames;  // frames[0] is the start-up, before any procedure
  uint64_t next_order = 1;

  Table() { frames.push_back(Frame{"<startup>", 0, {}}); }
  int depth() const { return int(frames.size()) - 1; }
};

Table& table() {
  static Table t;
  return t;
}

using pc::names::upper;

Definition& push_private(const std::string& key, Value v) {
  Table& t = table();
  auto& stack = t.vars[key];
  Definition d;
  d.value = std::move(v);
  d.owner = t.depth();
  d.order = t.next_order++;
  stack.push_back(std::move(d));
  auto& touched = t.frames.back().touched;
  if (std::find(touched.begin(), touched.end(), key) == touched.end()) touched.push_back(key);
  return stack.back();
}

}  // namespace

std::string var_key(std::string_view name) {
  std::string key;
  size_t n = std::min<size_t>(name.size(), 10);
  key.reserve(n);
  for (size_t i = 0; i < n; ++i) key.push_back(upper(name[i]));
  return key;
}

Procedure::Procedure(const char* name) {
  std::string upper_name;
  for (const char* p = name; p && *p; ++p) upper_name.push_back(upper(*p));
  table().frames.push_back(Frame{std::move(upper_name), 0, {}});
}

Procedure::~Procedure() {
  Table& t = table();
  if (t.frames.size() <= 1) return;  // the table was reset while this procedure ran
  int depth = t.depth();
  for (const std::string& key : t.frames.back().touched) {
    auto it = t.vars.find(key);
    if (it == t.vars.end()) continue;
    auto& stack = it->second;
    while (!stack.empty() && stack.back().owner >= depth) stack.pop_back();
  }
  t.frames.pop_back();
}

std::string current_procedure() { return table().frames.back().name; }
int current_line() { return table().frames.back().line; }
int call_depth() { return table().depth(); }
void note_line(const std::source_location& loc) { table().frames.back().line = int(loc.line()); }

namespace {
// "<root>/runtime/", from this file's own path "<root>/runtime/expr/variables.cpp".
std::string_view runtime_folder() {
  static const std::string folder = [] {
    std::string self = std::source_location::current().file_name();
    size_t at = self.rfind("runtime/expr/");
    return at == std::string::npos ? std::string() : self.substr(0, at + 8);
  }();
  return folder;
}
}  // namespace

void note_caller_line(const std::source_location& loc) {
  std::string_view folder = runtime_folder();
  std::string_view file = loc.file_name();
  if (!folder.empty() && file.substr(0, folder.size()) == folder) return;
  note_line(loc);
}

bool procedure_at(int level, std::string& name, int& line) {
  Table& t = table();
  if (level < 0 || level >= int(t.frames.size())) return false;
  const Frame& f = t.frames[t.frames.size() - 1 - size_t(level)];
  name = f.name;
  line = f.line;
  return true;
}

void declare_public(std::string_view name) {
  Table& t = table();
  std::string key = var_key(name);
  auto& stack = t.vars[key];
  if (!stack.empty() && stack.front().owner == kPublicOwner) return;  // already public: unchanged
  Definition d;
  d.value = Value::boolean(false);
  d.order = t.next_order++;
  stack.push_front(std::move(d));
}

void declare_private(std::string_view name) { declare_private(name, Value{}); }

void declare_private(std::string_view name, Value v) {
  Table& t = table();
  std::string key = var_key(name);
  auto& stack = t.vars[key];
  if (!stack.empty() && stack.back().owner == t.depth()) {
    stack.back().value = std::move(v);  // declared again in the same procedure
    return;
  }
  push_private(key, std::move(v));
}

Value* find_var_key(const std::string& key) {
  Table& t = table();
  auto it = t.vars.find(key);
  if (it == t.vars.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

Value* find_var(std::string_view name) { return find_var_key(var_key(name)); }

void set_var(std::string_view name, Value v) {
  std::string key = var_key(name);
  if (Value* existing = find_var_key(key)) {
    *existing = std::move(v);
    return;
  }
  push_private(key, std::move(v));
}

Value get_var(std::string_view name, std::source_location loc) {
  note_caller_line(loc);
  std::string key = var_key(name);
  for (;;) {
    if (Value* v = find_var_key(key)) return *v;
    Resolution r = raise_undef(std::string(name));
    if (r.outcome == Outcome::kRetry) continue;  // looked up again, as the policy asked
    if (r.outcome == Outcome::kValue) return r.value;
    return Value{};
  }
}

void release_var(std::string_view name) {
  Table& t = table();
  auto it = t.vars.find(var_key(name));
  if (it == t.vars.end() || it->second.empty()) return;
  it->second.pop_back();
}

std::vector<VisibleVar> visible_vars() {
  Table& t = table();
  std::vector<std::pair<uint64_t, VisibleVar>> found;
  for (auto& [key, stack] : t.vars) {
    if (stack.empty()) continue;
    Definition& d = stack.back();
    found.push_back({d.order, VisibleVar{key, &d.value, d.owner == kPublicOwner}});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<VisibleVar> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

void reset_variables() {
  Table& t = table();
  t.vars.clear();
  t.frames.clear();
  t.frames.push_back(Frame{"<startup>", 0, {}});
  t.next_order = 1;
}

}  // namespace rt
