// argv[0] to the program's absolute path: as typed, or found on PATH; links kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host_program.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary tree with bin, collection and other folders, removed again in
// TearDown.
class ResolveProgramPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and creates the folder, so the template must be a
    // writable array.
    char tmpl[] = "/tmp/hostprogXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/collection");
    fs::create_directories(root_ + "/other");
    make_file(root_ + "/bin/catshell", 0755);
    make_file(root_ + "/other/catshell", 0644);  // not executable: skipped on PATH
    // The link in collection points at the executable copy in bin, so a case can tell whether the
    // link path is kept or followed.
    fs::create_symlink(root_ + "/bin/catshell", root_ + "/collection/catshell");
  }
  void TearDown() override { fs::remove_all(root_); }
  static void make_file(const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::string root_;
};

TEST_F(ResolveProgramPath, TypedOrFoundOnPathMadeAbsoluteLinksKept) {
  const std::string r = root_;
  // Each case gives argv[0], PATH and working directory, and the absolute path expected from them.
  struct Case {
    std::string argv0, path, cwd, expected;
  } const cases[] = {
      {"./catshell", "/nowhere", r + "/bin", r + "/bin/catshell"},
      {"bin/../collection/catshell", "", r, r + "/collection/catshell"},
      {r + "/collection/./catshell", "", "/", r + "/collection/catshell"},
      {"catshell", "/nowhere:" + r + "/other:" + r + "/bin", "/", r + "/bin/catshell"},
      {"catshell", r + "/collection:" + r + "/bin", "/", r + "/collection/catshell"},  // the link itself
      {"catshell", "/nowhere::/usr/bin", r + "/collection", r + "/collection/catshell"},  // empty entry: cwd
      {"catshell", "", r + "/bin", r + "/bin/catshell"},
      {"nosuchprog", "/nowhere", r, r + "/nosuchprog"},
      {"", "/usr/bin", r, ""},
  };
  // A name with a slash is resolved against cwd alone; a bare name searches PATH left to right,
  // and if nothing is found it falls back to cwd.
  for (const Case& c : cases)
    EXPECT_EQ(pc::resolve_program_path(c.argv0.c_str(), c.path, c.cwd), c.expected)
        << c.argv0 << " PATH=" << c.path << " cwd=" << c.cwd;
  // A null argv[0] yields an empty string, like an empty one.
  EXPECT_EQ(pc::resolve_program_path(nullptr, "/usr/bin", r), "");
}

}  // namespace
