// fat_image_seeds: writes the seed corpus of the fat_image fuzz target with the project's own
// format routine and DOS services: diskettes as the program leaves them, cut after their last
// byte that is not zero (the fuzz target pads them to 1.44 MB again, so the seeds stay small).
//
// Usage: fat_image_seeds CORPUS_DIR   (writes CORPUS_DIR/fat_image/...; fuzz/fat_image_seeds.sh builds it)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/format.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"

namespace fs = std::filesystem;

namespace {

fs::path g_work;

void put(pc::Dos& dos, const std::string& path, const std::string& data) {
  int h = -1;
  size_t n = 0;
  if (dos.create(path, 0, h) != pc::err::kOk || dos.write(h, data.data(), data.size(), n) != pc::err::kOk ||
      dos.close(h) != pc::err::kOk) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Formats an image, lets `fill` write to it as drive A:, and saves it as a seed: a first
// byte 1 (pad to a full disk), then the image up to its last byte that is not zero.
template <typename Fill>
void seed(const fs::path& out, const pc::fat::FormatOptions& options, Fill fill, size_t keep = 0) {
  const std::string image = (g_work / "SEED.IMG").string();
  pc::fat::FormatResult result;
  if (pc::fat::format_image(image, options, result) != pc::err::kOk) std::exit(1);
  pc::Dos& dos = pc::the().dos();
  dos.mount(0, pc::fat::make_image_volume(image));
  fill(dos);
  dos.mount(0, nullptr);
  std::ifstream in(image, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end = bytes.find_last_not_of('\0');
  end = end == std::string::npos ? 0 : end + 1;
  std::ofstream o(out, std::ios::binary);
  if (keep) {
    o << '\0' << bytes.substr(0, keep);  // as it is: a disk cut short
  } else {
    o << '\1' << bytes.substr(0, end);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fat_image_seeds CORPUS_DIR\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "fat_image";
  fs::create_directories(dir);
  test_support::SmallPc small_pc("fat_seeds_");
  g_work = small_pc.folder();
  small_pc.boot({.settings = {"PC_DRIVE_B=" + g_work.string()}});

  pc::fat::FormatOptions labelled;
  labelled.label = "TRUETYPE 01";
  labelled.serial = 0x1994063A;
  seed(dir / "empty_labelled", labelled, [](pc::Dos&) {});
  seed(dir / "files_and_directories", labelled, [](pc::Dos& dos) {
    put(dos, "A:\\DISK.007", "");
    put(dos, "A:\\ARIAL.ZIP", std::string(1300, 'z'));
    dos.make_directory("A:\\FONTS");
    dos.make_directory("A:\\FONTS\\DEEP");
    for (int i = 0; i < 20; ++i) put(dos, "A:\\FONTS\\F" + std::to_string(i) + ".TTF", std::to_string(i));
    put(dos, "A:\\FONTS\\DEEP\\README.TXT", "deep");
    dos.remove("A:\\FONTS\\F3.TTF");
    dos.set_attributes("A:\\DISK.007", pc::attr::kReadOnly | pc::attr::kHidden);
  });
  pc::fat::FormatOptions bad;
  bad.bad_sectors = {40, 41, 700, 2879};
  seed(dir / "bad_sectors", bad, [](pc::Dos& dos) { put(dos, "A:\\AROUND.BIN", std::string(6000, 'b')); });
  seed(dir / "cut_short", labelled, [](pc::Dos& dos) { put(dos, "A:\\FILE.TXT", "text"); }, 10240);
  return 0;
}
