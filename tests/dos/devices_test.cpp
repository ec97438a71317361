// The devices PRN, NUL and CON behind DOS handles.
#include "dos_fixture.h"
#include "platform/dos/devices.h"

using pc::err::kOk;

namespace {
// The result is -1 when the write reports kOk but stores fewer or more bytes than the text holds,
// so a short write fails the caller's assertion; any other error code passes through unchanged.
int write_text(pc::Dos& dos, int h, const std::string& text) {
  size_t n = 0;
  const int rc = dos.write(h, text.data(), text.size(), n);
  return rc == kOk && n != text.size() ? -1 : rc;
}
}  // namespace

// Each name is a plain device, the device with an extension, the LPT1 alias, and the device behind
// a directory path. Each is opened after a fresh boot that pipes the printer into tee. The handle
// has no host descriptor, and every byte, including CR LF, the form feed and the Ctrl-Z, must
// reach the file unchanged.
TEST_F(DosTest, PrinterBytesGoToThePrintCommandUnchanged) {
  const fs::path out = root_ / "printed.out";
  const std::string data = "line 1\r\nline 2\r\n\x0c\x1a";
  for (const char* name : {"PRN", "prn.txt", "LPT1", "C:\\SUB\\PRN"}) {
    auto& dos = boot({"PC_PRINT=tee " + out.string()});
    int h = -1;
    ASSERT_EQ(dos.open(name, pc::OpenMode::kWrite, h), kOk) << name;
    EXPECT_EQ(dos.host_fd(h), -1);
    ASSERT_EQ(write_text(dos, h, data), kOk);
    ASSERT_EQ(dos.close(h), kOk);
    EXPECT_EQ(get("printed.out"), data) << name;
    // The output is removed between rounds so a name that printed nothing cannot pass on the
    // previous round's file.
    fs::remove(out);
  }
  // The standard printer handle starts the command when first written.
  auto& dos = boot({"PC_PRINT=tee " + out.string()});
  // Handle 4 is written without any open, because the five standard handles are already open after
  // boot.
  ASSERT_EQ(write_text(dos, 4, "to handle 4"), kOk);
  ASSERT_EQ(dos.close(4), kOk);
  EXPECT_EQ(get("printed.out"), "to handle 4");
  // SUB is the current directory, so "C:\SUB\PRN" would have left a host file there had it not
  // been taken as the device.
  EXPECT_TRUE(fs::is_empty(root_ / "SUB")) << "PRN never becomes a file";
}

TEST_F(DosTest, PrintCommandRunsWithoutAShell) {
  // Shell syntax in the command is handed over as plain words.
  const std::string odd = (root_ / "out;touch").string() + " " + (root_ / "$(touch_x)").string();
  auto& dos = boot({"PC_PRINT=tee " + odd});
  int h = -1;
  ASSERT_EQ(dos.open("PRN", pc::OpenMode::kWrite, h), kOk);
  ASSERT_EQ(write_text(dos, h, "x"), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  EXPECT_EQ(get("out;touch"), "x");
  EXPECT_EQ(get("$(touch_x)"), "x");
  EXPECT_FALSE(fs::exists(root_ / "touch_x"));
  // split_command breaks on runs of spaces and tabs and drops leading and trailing blanks.
  EXPECT_EQ(pc::split_command("  lp  -d\tlaser  "), (std::vector<std::string>{"lp", "-d", "laser"}));
}

TEST_F(DosTest, PrinterThatCannotStartIsNotReady) {
  // The commands are a missing program, a program that exits with failure, and an empty command.
  // For the empty case a single space is passed, so PC_PRINT is set but blank.
  for (const char* command : {"/nonexistent/print-command", "false", ""}) {
    auto& dos = boot({std::string("PC_PRINT=") + (*command ? command : " ")});
    int h = -1;
    // Opening and creating a printer name both report kNotReady, and last_error keeps that code.
    EXPECT_EQ(dos.open("PRN", pc::OpenMode::kWrite, h), pc::err::kNotReady) << command;
    EXPECT_EQ(dos.last_error(), pc::err::kNotReady);
    EXPECT_EQ(dos.create("LPT1", 0, h), pc::err::kNotReady) << command;
  }
}

// NUL is reached by plain name, with an extension and through a path. A write counts all 4 bytes
// as written, while a read returns 0 bytes.
TEST_F(DosTest, NulSwallowsWritesAndReadsNothing) {
  auto& dos = boot();
  for (const char* name : {"NUL", "nul.txt", "C:\\SUB\\NUL"}) {
    int h = -1;
    ASSERT_EQ(dos.create(name, 0, h), kOk) << name;
    size_t n = 0;
    ASSERT_EQ(dos.write(h, "gone", 4, n), kOk);
    EXPECT_EQ(n, 4u);
    char buf[4];
    ASSERT_EQ(dos.read(h, buf, sizeof buf, n), kOk);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(dos.close(h), kOk);
  }
  int h = -1;
  // create_new treats the device as a name that already exists.
  EXPECT_EQ(dos.create_new("NUL", 0, h), pc::err::kFileExists);
  // Handles run out after the program's own ones (the five standard handles stay open).
  std::vector<int> opened;
  while (dos.open("NUL", pc::OpenMode::kRead, h) == kOk) opened.push_back(h);
  EXPECT_EQ(dos.last_error(), pc::err::kTooManyOpenFiles);
  // Handles are handed out lowest first from 5, so the count is kMaxHandles minus the five
  // standard ones.
  EXPECT_EQ(opened.size(), size_t(pc::Dos::kMaxHandles - 5));
  EXPECT_EQ(opened.front(), 5);
  ASSERT_EQ(dos.close(opened[3]), kOk);
  ASSERT_EQ(dos.open("NUL", pc::OpenMode::kRead, h), kOk);
  EXPECT_EQ(h, opened[3]) << "the lowest free handle is reused";
  EXPECT_EQ(dos.remove("NUL"), pc::err::kAccessDenied);
  EXPECT_TRUE(fs::is_empty(root_ / "SUB"));
}

// The cursor starts at row 3, column 10. CR returns to column 0 and LF moves down, so "Next"
// begins row 4. The refresh is needed before the console rows show the output.
TEST_F(DosTest, ConsoleWritesAtTheCursorAndReadsALine) {
  auto& dos = boot();
  pc::the().video().set_cursor(3, 10);
  ASSERT_EQ(write_text(dos, 1, "Hello\r\nNext"), kOk);
  pc::the().refresh();
  EXPECT_EQ(console_->row_text(3).substr(10, 5), "Hello");
  EXPECT_EQ(console_->row_text(4).substr(0, 4), "Next");

  // The backspace erases the x, leaving the line "abc" plus Enter. A 2-byte read takes "ab", and
  // the next read returns the rest with LF added after the CR. The echo continues on row 4 after
  // "Next".
  console_->type("abx\bc\r");
  char buf[16];
  size_t n = 0;
  ASSERT_EQ(dos.read(0, buf, 2, n), kOk);
  EXPECT_EQ(std::string(buf, n), "ab");
  ASSERT_EQ(dos.read(0, buf, sizeof buf, n), kOk);
  EXPECT_EQ(std::string(buf, n), "c\r\n");
  pc::the().refresh();
  EXPECT_EQ(console_->row_text(4).substr(0, 7), "Nextabc") << "the line is echoed";

  int h = -1;
  // A CON handle opened by name writes to the same screen. The "!" lands on row 5 because the
  // echoed Enter left the cursor at the start of that row.
  ASSERT_EQ(dos.open("CON", pc::OpenMode::kWrite, h), kOk);
  ASSERT_EQ(write_text(dos, h, "!"), kOk);
  ASSERT_EQ(dos.close(h), kOk);
  pc::the().refresh();
  EXPECT_EQ(console_->row_text(5).substr(0, 1), "!");
}
