// An open table: the .DBF file (layout in dbf_format.h) with its .DBT memo file (dbt_memo.h).
//
// Reading goes through one window of records (64 KB), so stepping through a table of any size
// costs one read per window and constant memory.
//
// Writing keeps the file whole at every moment: an appended record is written together with the
// end byte 1Ah behind it, then the header's record count is raised; a kill at any point leaves a
// table whose header counts only complete records, and the reader bounds the count by the file
// size besides. Memo texts are written before the records that point at them. Closing a changed
// table rewrites the header (today's date, the record count), writes the end byte and cuts the
// file there. A write the disk does not take whole shows the "disk full" continue prompt; after
// going on the write counts as done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tables/dbf_format.h"
#include "runtime/tables/dbt_memo.h"
#include "runtime/files/dos_file.h"

namespace rt {

class Table {
 public:
  struct OpenResult {
    int dos_error = 0;       // 0 when open
    std::string file_name;   // the file that failed (for the open error), or the .DBF opened
  };

  // Opens "name" by the file name rules (default ".DBF") and its memo file. A file that holds
  // no table layout fails with DOS error 13 (invalid data).
  static std::unique_ptr<Table> open(const std::string& name, bool read_only, OpenResult& result);
  // Creates a new empty table (and its .DBT when the layout has memo fields) under `name`
  // (default ".DBF"); an existing file is replaced. The table is not left open.
  static OpenResult create(const std::string& name, const dbf::Layout& layout);

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const dbf::Layout& layout() const { return layout_; }
  const std::string& file_name() const { return file_name_; }
  uint32_t record_count() const { return count_; }
  size_t record_length() const { return layout_.record_length; }
  bool read_only() const { return read_only_; }
  bool changed() const { return changed_; }
  // Unique for each opened table: expressions cache field positions by it.
  uint64_t token() const { return token_; }

  // The stored bytes of record `recno` (1 .. count), valid until the next call on this table.
  // Bytes the file lacks read as blanks.
  const uint8_t* record(uint32_t recno);
  // Asks the processor to fetch record `recno` into its cache ahead of record(): a walk in
  // index order reads records out of file order, and fetching several at once overlaps their
  // waits. Reads nothing from the file and changes nothing; a record outside the file mapping
  // is left alone.
  void prefetch(uint32_t recno);
  // The same for the start of the memo text of `field` in record `recno`, whose block number is
  // read from the record through the mapping (best fetched some steps earlier with prefetch()).
  void prefetch_memo(uint32_t recno, const dbf::Field& field);
  // Writes back a record.
  void write_record(uint32_t recno, const uint8_t* bytes);
  // Appends records and returns the number of the first one.
  uint32_t append_records(const uint8_t* bytes, uint32_t n);

  // Memo texts.
  bool has_memo_file() const { return memo_.is_open(); }
  MemoFile& memo() { return memo_; }
  std::string read_memo(const dbf::Field& field, const uint8_t* record);
  // The same into `text`, reusing its buffer; at most `limit` bytes of the text.
  void read_memo(const dbf::Field& field, const uint8_t* record, std::string& text,
                 size_t limit = MemoFile::kMaxText);
  // Writes the memo text of a field into the memo file and its block number into `record`.
  void write_memo(const dbf::Field& field, const std::string& text, uint8_t* record);
  // The same through the memo file's batch (record-copy operations).
  void append_memo_batched(const dbf::Field& field, const std::string& text, uint8_t* record);
  void flush_memo();

  // A record of blanks, the form of a new record and of the end-of-file position.
  const std::vector<uint8_t>& blank_record() const { return blank_; }

  // Writes that the disk did not take whole since the table was opened (each one was reported
  // by the "disk full" prompt and, when the user went on, counted as done).
  uint64_t failed_writes() const { return failed_writes_; }
  // Takes the table back to its first `records` records and its memo file back to `memo_size`
  // bytes (-1: leave it) with `memo_next` as its next free block: undoes an append that did not
  // complete, while the table stays open (and claimed). The header keeps its date. False when
  // the table holds fewer records than that or a file refused the change.
  bool take_back(uint32_t records, int64_t memo_size, int64_t memo_next);

  // Rewrites header and end byte when the table changed, as closing does; the table stays open
  // and its files change again only by further writes (closing it then writes nothing).
  void write_back();
  // The change stamp of the .DBF (pc::Dos::file_stamp); false for a table that is no host file.
  bool stamp(pc::FileStamp& out) const;

  // Rewrites header and end byte when the table changed, closes both files.
  void close();

 private:
  Table() = default;
  void recover_uncounted();
  void write_count();
  void report_short(size_t done, size_t asked);

  DosFile dbf_;
  MemoFile memo_;
  dbf::Layout layout_;
  std::string file_name_;
  uint32_t count_ = 0;
  uint64_t file_size_ = 0;
  bool read_only_ = false;
  bool changed_ = false;
  uint64_t failed_writes_ = 0;
  uint64_t token_ = 0;
  std::vector<uint8_t> blank_;
  // Read window: records window_first_ .. window_first_ + window_count_ - 1.
  std::vector<uint8_t> window_;
  uint32_t window_first_ = 0;
  uint32_t window_count_ = 0;
};

// Today's date of the small PC, as year, month and day.
void today(int& year, int& month, int& day);

}  // namespace rt
