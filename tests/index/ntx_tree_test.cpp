// The .NTX pages: bulk build, walking, seeking, single-key upkeep, files laid out by other
// writers, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "runtime/expr/value.h"
#include "runtime/index/ntx_build.h"
#include "runtime/index/ntx_check.h"
#include "runtime/index/ntx_tree.h"

namespace rt::ntx {
namespace {

using Entry = std::pair<std::string, uint32_t>;

// Fills a random-length prefix (1 to `length` characters) with letters starting at 'A' and leaves
// the rest as spaces, so keys often share a padded tail. For example, length 10 with a cut of 4
// gives something like "QXAB      ". An alphabet wider than 26 runs past 'Z' into bytes above 127.
std::string random_key(std::mt19937& rng, int length, int alphabet) {
  std::string k(size_t(length), ' ');
  std::uniform_int_distribution<int> letter(0, alphabet - 1), cut(1, length);
  int used = cut(rng);
  for (int i = 0; i < used; ++i) k[size_t(i)] = char('A' + letter(rng));
  return k;
}

// Builds an index over `keys` (record i+1 has keys[i]) into memory.
std::string build(const std::vector<std::string>& keys, int key_length, const std::string& expr = "key") {
  // Records are numbered in the order `add` is called, so keys[0] belongs to record 1;
  // expected_order numbers them the same way.
  KeyTable table(key_length);
  for (const auto& k : keys) table.add(k);
  MemoryPageIo io("");
  // EXPECT rather than ASSERT because a fatal assertion cannot return a value from a non-void
  // helper; on failure the bytes written so far are still returned.
  EXPECT_TRUE(write_index(io, Header::for_key(key_length, 0, expr, false), table, sorted_records(table)));
  return io.bytes();
}

std::unique_ptr<Tree> open_tree(const std::string& bytes) {
  std::unique_ptr<Tree> tree;
  // The check is non-fatal, so callers get whatever pointer `open` left behind when it fails.
  EXPECT_EQ(Tree::open(std::make_unique<MemoryPageIo>(bytes), tree), HeaderStatus::kOk);
  return tree;
}

std::vector<Entry> walk_forward(Tree& t) {
  std::vector<Entry> out;
  // Stops on any status other than kOk, so a kCorrupt ends the walk just as kEnd does.
  for (Status s = t.first(); s == Status::kOk; s = t.next()) out.emplace_back(t.key(), t.recno());
  return out;
}

std::vector<Entry> walk_backward(Tree& t) {
  std::vector<Entry> out;
  for (Status s = t.last(); s == Status::kOk; s = t.prev()) out.emplace_back(t.key(), t.recno());
  return out;
}

std::vector<Entry> expected_order(const std::vector<std::string>& keys, int key_length) {
  std::vector<Entry> e;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Truncates and then space-pads to the fixed key length, mirroring how a stored key looks, so
    // the comparison with the tree is byte for byte.
    std::string k = keys[i].substr(0, size_t(key_length));
    k.resize(size_t(key_length), ' ');
    e.emplace_back(k, uint32_t(i + 1));
  }
  // Sorting the (key, record) pairs breaks ties between equal keys by ascending record number, and
  // the tree walks must produce that same order.
  std::sort(e.begin(), e.end());
  return e;
}

TEST(NtxBuild, EverySizeGivesASoundTreeInKeyOrder) {
  struct Case {
    int key_length;
    size_t entries;
    int alphabet;  // small alphabets give many equal keys
  };
  // Capacity of one page for 10-byte keys; the edge cases below are derived from it.
  const int m10 = max_keys_for(10);
  // Two full levels holding m10 root keys plus m10+1 leaves of m10 keys each come to m10 +
  // (m10+1)*m10 = (m10+1)^2 - 1 entries.
  const Case cases[] = {
      {10, 0, 26},
      {10, 1, 26},
      {10, size_t(m10), 26},                                   // exactly one full page
      {10, size_t(m10) + 1, 26},                               // first split into two leaves
      {10, size_t(m10 + 1) * size_t(m10 + 1) - 1, 26},         // two full levels
      {10, size_t(m10 + 1) * size_t(m10 + 1), 26},             // one past them
      {40, 5000, 2},                                           // mostly duplicates
      {kMaxKeyLength, 300, 26},                                // two keys per page
      {8, 100000, 26},
      {3, 20000, 10},                                          // short keys, runs of equals
      {20, 3000, 3},                                           // keys agreeing in long stretches
      {12, 4000, 190},                                         // bytes above 127
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key length " + std::to_string(c.key_length) + ", entries " + std::to_string(c.entries));
    // Each case gets its own fixed seed, so every run rebuilds the same keys and a failure can be
    // reproduced.
    std::mt19937 rng(unsigned(c.entries * 7 + unsigned(c.key_length)));
    std::vector<std::string> keys;
    for (size_t i = 0; i < c.entries; ++i) keys.push_back(random_key(rng, c.key_length, c.alphabet));
    std::string bytes = build(keys, c.key_length);

    MemoryPageIo io(bytes);
    // The first option is the entry count the checker should find.
    CheckReport report = check_index(io, {uint32_t(c.entries), true});
    // Only the first problem is printed, guarded so an empty list is never indexed.
    EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems[0]);
    EXPECT_EQ(report.entries, c.entries);
    // Offset 4 of the header holds the root page. A bulk build always puts the root in the first
    // page after the header, even for zero entries.
    EXPECT_EQ(get32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), kPageSize) << "root of a new index";

    auto tree = open_tree(bytes);
    auto expect = expected_order(keys, c.key_length);
    EXPECT_EQ(walk_forward(*tree), expect);
    std::reverse(expect.begin(), expect.end());
    EXPECT_EQ(walk_backward(*tree), expect);
  }
}

TEST(NtxBuild, HeaderCarriesKeyAndCapacity) {
  struct Case {
    int key_length, decimals;
    const char* expr;
  };
  for (const Case& c : {Case{40, 0, "uppe(name)"}, Case{8, 0, "reldate"}, Case{3, 0, "disknum"}, Case{13, 2, "price*2"}}) {
    // With no keys the file is just the header page and one empty root page.
    std::string bytes = build({}, c.key_length, c.expr);
    ASSERT_EQ(bytes.size(), 2 * kPageSize);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // For key length 40 this gives 1020 / 50 - 1 = 19. The header then holds 18 (rounded down to
    // even) as the capacity and 9 as half of it.
    int per_page = 1020 / (c.key_length + 10) - 1;
    EXPECT_EQ(get16(p + 0), 6);
    EXPECT_EQ(get16(p + 2), 1);
    EXPECT_EQ(get32(p + 4), 1024u);
    EXPECT_EQ(get32(p + 8), 0u);
    // Each item is the key plus 8 bytes; hand_file below lays these out as a 4-byte child and a
    // 4-byte record before the key.
    EXPECT_EQ(get16(p + 12), c.key_length + 8);
    EXPECT_EQ(get16(p + 14), c.key_length);
    EXPECT_EQ(get16(p + 18), per_page - per_page % 2);
    EXPECT_EQ(get16(p + 20), per_page / 2);
    // The expression is read as a NUL-terminated string, so the header must end it with a zero
    // byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 22)), c.expr);
    EXPECT_EQ(get16(p + 1024), 0) << "an empty root";
    std::unique_ptr<Tree> tree;
    ASSERT_EQ(Tree::open(std::make_unique<MemoryPageIo>(bytes), tree), HeaderStatus::kOk);
    EXPECT_EQ(tree->header().key_expr, c.expr);
    // An empty tree reports kEnd from both ends rather than an error.
    EXPECT_EQ(tree->first(), Status::kEnd);
    EXPECT_EQ(tree->last(), Status::kEnd);
  }
}

TEST(NtxSeek, FindsTheFirstKeyNotBelowTheSearchText) {
  std::vector<std::string> names = {"ARIAL", "ARIAL", "BODONI", "COURIER", "ARCHER", "GARAMOND", "FUTURA", "BODONI"};
  // Enough filler to need several levels, all after "H".
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) names.push_back("H" + random_key(rng, 9, 26));
  // 10-byte keys over about 3000 entries need more than one page, so the seeks cross inner pages.
  auto tree = open_tree(build(names, 10));
  auto expect = expected_order(names, 10);

  // The texts cover a prefix, a full key, a padded key, gaps between keys, text below every key,
  // text above every key, and text longer than the key length.
  for (std::string search : {"AR", "ARIAL", "ARIAL     ", "B", "BZ", "CA", "A", " ", "H", "HZZZZZZZZZZZZ", "Z", "ARIAL     X"}) {
    SCOPED_TRACE("seek '" + search + "'");
    // Reference answer: the first sorted entry whose common prefix with the search text is
    // greater, or equal with the entry at least as long as the text. "AR" therefore lands on
    // "ARCHER" (record 5), and " " lands on the very first entry.
    auto it = std::find_if(expect.begin(), expect.end(), [&](const Entry& e) {
      int c = e.first.compare(0, std::min(e.first.size(), search.size()), search, 0, std::min(e.first.size(), search.size()));
      if (c != 0) return c > 0;
      // When the prefixes are equal but the text is longer than the 10-byte key, as with "ARIAL
      // X", that entry does not match, so the seek moves past every "ARIAL" entry to "BODONI".
      return e.first.size() >= search.size();
    });
    // A seek that finds nothing must return kEnd and leave the cursor off any entry.
    Status s = tree->seek(search);
    if (it == expect.end()) {
      EXPECT_EQ(s, Status::kEnd);
      EXPECT_FALSE(tree->on_entry());
    } else {
      ASSERT_EQ(s, Status::kOk);
      EXPECT_EQ(tree->key(), it->first);
      EXPECT_EQ(tree->recno(), it->second);
      // and the walk goes on from there in order
      if (it + 1 != expect.end()) {
        // After a seek, next() must continue from the found entry and not restart from the first
        // one.
        ASSERT_EQ(tree->next(), Status::kOk);
        EXPECT_EQ(tree->recno(), (it + 1)->second);
      }
    }
  }
}

// Stepping to and fro from any entry, in trees of one page, of several levels and of more
// pages than the page cache holds (so pages leave the cache under the cursor): every step
// lands where the key order says, and every look-ahead the tree gives names the record that
// many steps on.
TEST(NtxWalk, StepsAndLookAheadFollowTheKeyOrder) {
  struct Case {
    int key_length;
    size_t entries;
  };
  const Case cases[] = {{10, 20}, {10, 3000}, {kMaxKeyLength, 12000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("key length " + std::to_string(c.key_length) + ", entries " + std::to_string(c.entries));
    std::mt19937 rng(unsigned(c.entries));
    std::vector<std::string> keys;
    for (size_t i = 0; i < c.entries; ++i) keys.push_back(random_key(rng, c.key_length, 26));
    auto tree = open_tree(build(keys, c.key_length));
    const auto expect = expected_order(keys, c.key_length);
    const long n = long(expect.size());

    // Runs forward and back of random lengths, long enough to cross many pages.
    std::uniform_int_distribution<long> run_length(1, std::max<long>(1, n / 3));
    // `at` is the cursor's index into `expect`; `hints` counts how many non-zero look-aheads the
    // tree gave.
    long at = 0, hints = 0;
    ASSERT_EQ(tree->first(), Status::kOk);
    for (int run = 0; run < 12; ++run) {
      const int direction = run % 2 == 0 ? +1 : -1;
      for (long steps = run_length(rng); steps > 0; --steps) {
        // Look-aheads reach both ways and span distances short and long enough to cross a page
        // edge.
        for (int ahead : {-9, -2, -1, 1, 2, 8, 9}) {
          const uint32_t hint = tree->recno_ahead(ahead);
          // A zero means the tree gives no hint for that distance, which is allowed. Any non-zero
          // hint must be in range and name exactly the record that many steps away.
          if (hint == 0) continue;
          ++hints;
          ASSERT_TRUE(at + ahead >= 0 && at + ahead < n) << "a hint past the ends, at " << at << " + " << ahead;
          ASSERT_EQ(hint, expect[size_t(at + ahead)].second) << "at " << at << " + " << ahead;
        }
        const Status s = direction > 0 ? tree->next() : tree->prev();
        at += direction;
        // Stepping past either end must give kEnd. The cursor is then placed back on the end
        // entry, and the loop breaks so the next run, in the other direction, starts from there.
        if (at < 0 || at >= n) {
          ASSERT_EQ(s, Status::kEnd);
          EXPECT_EQ(tree->recno_ahead(1), 0u) << "no hint off the entries";
          at = direction > 0 ? n - 1 : 0;
          ASSERT_EQ(direction > 0 ? tree->last() : tree->first(), Status::kOk);
          break;
        }
        ASSERT_EQ(s, Status::kOk) << "step to " << at;
        ASSERT_EQ(tree->recno(), expect[size_t(at)].second) << "step to " << at;
        ASSERT_EQ(tree->key(), expect[size_t(at)].first);
      }
    }
    // Proves the hints were exercised at least once, so the checks above were not passed
    // vacuously.
    EXPECT_GT(hints, 0) << "the leaves give look-ahead hints";
  }
}

TEST(NtxKeys, NumbersAndDatesSortByValue) {
  struct Case {
    int length, decimals;
    std::vector<double> values;
  };
  const Case cases[] = {
      {3, 0, {-99, -10, -9, -5, -1, 0, 1, 5, 9, 10, 99, 100, 999}},
      {8, 2, {-1234.56, -100, -99.99, -10.5, -1.25, -0.5, -0.01, 0, 0.01, 0.5, 1, 10.25, 99999.99}},
      {10, 0, {-123456789, -1000, -1, 0, 7, 1000000}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    // Numeric keys must have a fixed width, and their byte order must follow value order,
    // negatives included.
    for (double v : c.values) keys.push_back(numeric_key(v, c.length, c.decimals));
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].size(), size_t(c.length));
      if (i > 0) {
        EXPECT_LT(keys[i - 1], keys[i]) << c.values[i - 1] << " before " << c.values[i];
      }
    }
  }
  EXPECT_EQ(numeric_key(5, 3, 0), "005");
  // Negative numbers are stored in a different form from positives; this fixes the exact bytes for
  // -5 at width 3.
  EXPECT_EQ(numeric_key(-5, 3, 0), std::string(",,") + char(92 - '5'));
  // Negative zero yields the same key as zero.
  EXPECT_EQ(numeric_key(-0.0, 3, 0), "000");

  const int32_t days[] = {0, julian(1899, 12, 31), julian(1980, 1, 1), julian(1995, 2, 28), julian(1995, 10, 1), julian(2024, 12, 31)};
  // Day 0 is the first entry and must sort below every real date.
  for (size_t i = 1; i < std::size(days); ++i) EXPECT_LT(date_key(days[i - 1]), date_key(days[i]));
  EXPECT_EQ(date_key(julian(1995, 2, 8)), "19950208");
  // An empty date is eight spaces, which sort before any digit string.
  EXPECT_EQ(date_key(0), "        ");
}

TEST(NtxUpkeep, InsertAndRemoveKeepTheTreeSound) {
  struct Case {
    int key_length;
    size_t initial;
    int alphabet;
  };
  for (const Case& c : {Case{10, 0, 26}, Case{10, 500, 3}, Case{40, 2000, 26}, Case{kMaxKeyLength, 40, 26}}) {
    SCOPED_TRACE("key length " + std::to_string(c.key_length) + ", initial " + std::to_string(c.initial));
    std::mt19937 rng(unsigned(c.initial + 11));
    std::vector<std::string> keys;
    for (size_t i = 0; i < c.initial; ++i) keys.push_back(random_key(rng, c.key_length, c.alphabet));
    auto initial = expected_order(keys, c.key_length);
    // The std::set mirrors the tree's (key, record) contents in the same order expected_order
    // uses, so a walk can be compared with it directly.
    std::set<Entry> model(initial.begin(), initial.end());
    std::unique_ptr<Tree> tree;
    ASSERT_EQ(Tree::open(std::make_unique<MemoryPageIo>(build(keys, c.key_length)), tree), HeaderStatus::kOk);
    // Fresh record numbers keep every (key, record) pair unique, even when keys repeat.
    uint32_t next_recno = uint32_t(c.initial) + 1;

    for (int round = 0; round < 6; ++round) {
      // Appends, then changes (remove the old key, insert the new), then removals.
      for (int i = 0; i < 300; ++i) {
        std::string k = random_key(rng, c.key_length, c.alphabet);
        // Each insert goes to the tree and the model together, keeping the two in step.
        ASSERT_EQ(tree->insert(k, next_recno), Status::kOk);
        model.insert({k, next_recno++});
      }
      std::vector<Entry> all(model.begin(), model.end());
      std::shuffle(all.begin(), all.end(), rng);
      // Removing in shuffled order reaches entries anywhere in the tree, not only at its ends.
      size_t removals = round == 5 ? all.size() : all.size() / 2;  // the last round empties it
      for (size_t i = 0; i < removals; ++i) {
        ASSERT_EQ(tree->remove(all[i].first, all[i].second), Status::kOk) << "round " << round << " i " << i;
        model.erase(all[i]);
      }
      // all[0] was removed just above (each round inserts 300, so at least 150 entries are
      // removed), so a second removal must report kMissing.
      EXPECT_EQ(tree->remove(all[0].first, all[0].second), Status::kMissing);

      // The cast holds because the tree was opened over a MemoryPageIo.
      auto& io = static_cast<MemoryPageIo&>(tree->io());
      CheckReport report = check_index(io);
      // The message is only evaluated when the assertion fails, and a failing report is expected
      // to carry at least one problem.
      ASSERT_TRUE(report.ok()) << report.problems[0];
      EXPECT_EQ(report.entries, model.size());
      EXPECT_EQ(walk_forward(*tree), std::vector<Entry>(model.begin(), model.end()));
      if (!model.empty()) {
        const Entry& probe = *std::next(model.begin(), long(model.size() / 2));
        // find takes both key and record, so it must locate this exact entry among equal keys.
        ASSERT_EQ(tree->find(probe.first, probe.second), Status::kOk);
        EXPECT_EQ(tree->recno(), probe.second);
      }
    }
    // Freed pages are used again: the file does not grow for the same work once emptied.
    auto& io = static_cast<MemoryPageIo&>(tree->io());
    // Taken after the last round has emptied the tree, so 300 new keys should fit in pages already
    // in the file.
    uint64_t size = io.size();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(tree->insert(random_key(rng, c.key_length, c.alphabet), next_recno++), Status::kOk);
    EXPECT_TRUE(check_index(io, {std::nullopt, true}).ok());
    EXPECT_LE(io.size(), size) << "free pages reused";
  }
}

// A page in the published layout written the way another program might: item bodies in
// reverse order inside the page, and a capacity smaller than ours.
struct HandPage {
  // Byte position of the page in the file; it should be a multiple of kPageSize and past the
  // header page.
  uint32_t offset;
  std::vector<std::pair<std::string, uint32_t>> keys;  // key, record
  // Child i sits to the left of key i, and the last child to the right of every key.
  std::vector<uint32_t> children;                      // keys.size() + 1, or empty for a leaf
};

// Writes a file page by page using the given capacity, then sizes it to end at the highest page
// listed.
std::string hand_file(int key_length, int max_keys, uint32_t root, const std::vector<HandPage>& pages) {
  uint32_t end = 0;
  for (const auto& p : pages) end = std::max(end, p.offset + kPageSize);
  // Pages not listed stay all zero.
  std::string bytes(end, '\0');
  auto* b = reinterpret_cast<uint8_t*>(bytes.data());
  Header h = Header::for_key(key_length, 0, "uppe(name)", false);
  // Overrides the capacity the header would compute for this key length, so the reader must take
  // it from the file.
  h.max_keys = uint16_t(max_keys);
  h.root = root;
  encode_header(h, b);
  int item = key_length + 8;
  for (const auto& p : pages) {
    uint8_t* pg = b + p.offset;
    put16(pg, uint16_t(p.keys.size()));
    // Writes max_keys + 1 offset slots even when fewer are used; bodies past count + 1 stay zero.
    for (int i = 0; i <= max_keys; ++i) {
      // Slot 0 sits at the very end of the page. With key length 6 each item is 14 bytes, so slot
      // 0 starts at 1010, slot 1 at 996, and so on downward.
      uint16_t body = uint16_t(kPageSize - (i + 1) * item);  // from the end of the page backwards
      put16(pg + 2 + 2 * i, body);
      if (size_t(i) <= p.keys.size()) {
        // Slot keys.size() carries only the rightmost child and has no key or record.
        put32(pg + body, p.children.empty() ? 0 : p.children[size_t(i)]);
        if (size_t(i) < p.keys.size()) {
          put32(pg + body + 4, p.keys[size_t(i)].second);
          std::string k = p.keys[size_t(i)].first;
          k.resize(size_t(key_length), ' ');
          std::memcpy(pg + body + 8, k.data(), k.size());
        }
      }
    }
  }
  return bytes;
}

TEST(NtxForeign, PublishedLayoutFromAnotherWriterOpensSeeksAndGrows) {
  // Root last in the file, leaves before it, bodies stored back to front.
  std::string bytes = hand_file(6, 4, 4096,
                                {{1024, {{"ALPHA", 3}, {"BETA", 1}}, {}},
                                 {2048, {{"DELTA", 5}, {"ECHO", 2}, {"FOX", 7}}, {}},
                                 {3072, {{"HOTEL", 4}}, {}},
                                 {4096, {{"CHAR", 6}, {"GOLF", 8}}, {1024, 2048, 3072}}});
  MemoryPageIo raw(bytes);
  // Eight entries expected; the second option is set differently here than for built files.
  CheckReport report = check_index(raw, {8u, false});
  ASSERT_TRUE(report.ok()) << report.problems[0];
  EXPECT_EQ(report.depth, 2);

  auto tree = open_tree(bytes);
  std::vector<uint32_t> order;
  for (Status s = tree->first(); s == Status::kOk; s = tree->next()) order.push_back(tree->recno());
  // The in-order walk interleaves the two root keys, CHAR (6) and GOLF (8), between the leaves.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 6, 5, 2, 7, 8, 4}));
  ASSERT_EQ(tree->seek("E"), Status::kOk);
  EXPECT_EQ(tree->recno(), 2u);
  ASSERT_EQ(tree->seek("GO"), Status::kOk);
  EXPECT_EQ(tree->recno(), 8u) << "an inner page's own key";
  // Stepping back from an inner page's key lands on the last entry of its left child, FOX (7).
  ASSERT_EQ(tree->prev(), Status::kOk);
  EXPECT_EQ(tree->recno(), 7u);
  EXPECT_EQ(tree->seek("I"), Status::kEnd);

  // Upkeep on it splits its pages in its own capacity and keeps it sound.
  for (uint32_t r = 9; r <= 40; ++r) ASSERT_EQ(tree->insert("D" + std::to_string(r), r), Status::kOk);
  // Removes a key held by the root, which exercises removal from an inner page rather than a leaf.
  ASSERT_EQ(tree->remove("GOLF", 8), Status::kOk);
  CheckReport after = check_index(tree->io(), {std::nullopt, false});
  EXPECT_TRUE(after.ok()) << after.problems[0];
  // 8 original entries plus 32 inserted, less the one removed.
  EXPECT_EQ(after.entries, 8u + 32u - 1u);
}

TEST(NtxDamage, DamagedFilesAreRefusedOrReportedNeverFollowedForever) {
  std::mt19937 rng(5);
  std::vector<std::string> keys;
  for (int i = 0; i < 2000; ++i) keys.push_back(random_key(rng, 10, 26));
  const std::string good = build(keys, 10);
  auto* g = reinterpret_cast<const uint8_t*>(good.data());
  // Offset 4 of the header holds the root page.
  const uint32_t root = get32(g + 4);
  // The root's slot 0 gives the position of its first item, whose first four bytes are that item's
  // child pointer.
  const uint32_t first_child = get32(g + root + get16(g + root + 2));

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    HeaderStatus open;  // expected result of opening
  };
  auto set16 = [](std::string& b, size_t at, uint16_t v) { put16(reinterpret_cast<uint8_t*>(b.data()) + at, v); };
  auto set32 = [](std::string& b, size_t at, uint32_t v) { put32(reinterpret_cast<uint8_t*>(b.data()) + at, v); };
  // Returns the file position of the child field in root item i; writing there redirects that
  // child.
  auto root_child_slot = [&](std::string& b, int i) {
    return size_t(root + get16(reinterpret_cast<uint8_t*>(b.data()) + root + 2 + 2 * i));
  };
  // Header faults must make open fail; faults inside pages must let it open and be caught later.
  const Case cases[] = {
      {"first word not 6", [&](std::string& b) { set16(b, 0, 7); }, HeaderStatus::kNotIndex},
      {"empty file", [](std::string& b) { b.clear(); }, HeaderStatus::kNotIndex},
      {"header cut short", [](std::string& b) { b.resize(600); }, HeaderStatus::kDamaged},
      {"key length 0", [&](std::string& b) { set16(b, 14, 0); }, HeaderStatus::kDamaged},
      {"capacity beyond a page", [&](std::string& b) { set16(b, 18, 400); }, HeaderStatus::kDamaged},
      {"root beyond the end", [&](std::string& b) { set32(b, 4, uint32_t(b.size())); }, HeaderStatus::kDamaged},
      {"pages cut off", [&](std::string& b) { b.resize(b.size() / 2 + 100); }, HeaderStatus::kOk},
      {"child points at its parent", [&](std::string& b) { set32(b, root_child_slot(b, 1), root); }, HeaderStatus::kOk},
      {"child points at itself", [&](std::string& b) { set32(b, first_child + get16(reinterpret_cast<uint8_t*>(b.data()) + first_child + 2), first_child); }, HeaderStatus::kOk},
      {"two children share a page", [&](std::string& b) { set32(b, root_child_slot(b, 1), get32(reinterpret_cast<uint8_t*>(b.data()) + root_child_slot(b, 0))); }, HeaderStatus::kOk},
      {"child offset outside the file", [&](std::string& b) { set32(b, root_child_slot(b, 2), 0x7fff0000); }, HeaderStatus::kOk},
      {"item offset outside the page", [&](std::string& b) { set16(b, root + 2 + 2, 1020); }, HeaderStatus::kOk},
      {"count above the capacity", [&](std::string& b) { set16(b, first_child, 999); }, HeaderStatus::kOk},
      {"leaf and inner items mixed", [&](std::string& b) { set32(b, root_child_slot(b, 0), 0); }, HeaderStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    std::unique_ptr<Tree> tree;
    ASSERT_EQ(Tree::open(std::make_unique<MemoryPageIo>(bytes), tree), c.open);
    // A header refusal ends the case; nothing after it can run without a tree.
    if (c.open != HeaderStatus::kOk) continue;
    // A separate copy lets check_index read the damaged bytes without going through the open tree.
    MemoryPageIo raw(bytes);
    EXPECT_FALSE(check_index(raw, {uint32_t(keys.size()), true}).ok());
    // Every walk ends, and the damage shows as kCorrupt somewhere along the ways through it.
    bool corrupt = false;
    for (int dir = 0; dir < 2; ++dir) {
      Status s = dir == 0 ? tree->first() : tree->last();
      size_t steps = 0;
      while (s == Status::kOk) {
        s = dir == 0 ? tree->next() : tree->prev();
        // Bounds each walk so that a loop through a cycle fails the test instead of hanging.
        ASSERT_LT(++steps, 10'000'000u);
      }
      corrupt = corrupt || s == Status::kCorrupt;
    }
    // Seeks and exact finds along every key's path reach pages a single walk might skip.
    for (const std::string& k : keys) {
      Status s = tree->seek(k);
      corrupt = corrupt || s == Status::kCorrupt;
      if (tree->find(k, 1) == Status::kCorrupt) corrupt = true;
    }
    // Inserting into a damaged tree may succeed or report kCorrupt, but must not return any other
    // status.
    Status ins = tree->insert("ZZZZ", 9999);
    EXPECT_TRUE(ins == Status::kOk || ins == Status::kCorrupt);
    // A shared page only repeats a subtree, so the walks and seeks may never meet a kCorrupt; this
    // case only requires that the checker fails and every walk ends.
    if (std::string(c.what) != "two children share a page") {
      EXPECT_TRUE(corrupt);
    }
  }
}

}  // namespace
}  // namespace rt::ntx
