// What the table subcommands share: an engine instance from the library, opening a table through
// mOpen with the failure told as one line and an exit code, the engine's descriptions of fields
// and tags, the files beside a table, and the fixed header as the repair routine sees it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "encoding.hpp"
#include "tessel/tesselxb.h"

namespace tessel_cli {

// The last message the library showed through the dialog hook (kind -1: none yet).
struct DialogSeen {
  int kind = -1;
  std::string text;  // UTF-8
};
DialogSeen& last_dialog();

// An engine instance from OpenData, ended with CloseData (and every table still open under it).
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  TesselEngine engine() const { return engine_; }

  // Opens a table through mOpen, in the order of tag when one is named. Fails with the exit
  // code of what went wrong: a missing table (the library's message has been shown), a damaged
  // one, an unknown tag, a table held by another user.
  TesselTable open(const std::string& name, const std::string& tag = "");
  // The same for jobs that read in record order: a table whose index file is missing or damaged
  // is opened again without it (nothing is written), with a warning; index_code() then tells why.
  TesselTable open_for_reading(const std::string& name);
  // The same, but a table that does not open gives 0 and its engine code in *code.
  TesselTable try_open(const std::string& name, int32_t* code);
  // try_open, and when only the index stands in the way, try_open again without it. 0 when the
  // table does not open; *code: the first open's code (0 when it opened), *retry_code: the
  // second's (0 when it opened or was not made).
  TesselTable try_open_past_index(const std::string& name, int32_t* code, int32_t* retry_code);
  // What kept the last open_for_reading from the index (0: nothing).
  int32_t index_code() const { return index_code_; }

 private:
  TesselEngine engine_;
  int32_t index_code_ = 0;
};

// Ends the job for a table that did not open (code: the engine's): with nothing more said when
// the library has told of a missing table or of one held by another user, else with what the
// code means.
[[noreturn]] void fail_open(const std::string& name, int32_t code);

// Whether an open failed for the index alone: a missing index file (the table is there) or an
// error of the index part.
bool index_failure(int32_t code);

// The engine's code, in words, and the exit code it stands for.
std::string describe_code(int32_t code);
int exit_code_of(int32_t code);
// The same for a table that mOpen found but the engine would not open (name: as given, to tell
// a file that is no table from a damaged one).
std::string describe_open_failure(int32_t code, const std::string& name = "");
int open_exit_code(int32_t code);

struct FieldDesc {
  std::string name;  // Windows-1252, as the table holds it
  char type = 'C';
  int length = 0;
  int decimals = 0;
  bool nullable = false;
  bool binary = false;
};
std::vector<FieldDesc> fields_of(TesselTable t);

struct TagDesc {
  std::string name, expression, filter;  // Windows-1252
  bool unique = false, descending = false;
};
// The tags of the table's production index; empty when it has none.
std::vector<TagDesc> tags_of(TesselTable t);
bool has_production_index(TesselTable t);

// The codec of an open table's texts: the code page that encoding names (--encoding), or else
// the one its header's mark names; Windows-1252, the library's own, for an unmarked table or a
// mark that names none. name: the table as given, for messages.
TextCodec table_codec(TesselTable t, const std::optional<std::string>& encoding, const std::string& name);

// A table named on the command line as a file: the name as given, or with ".dbf" when it has no
// extension, found without regard to case (tables come from Windows). Nothing when not there.
std::optional<std::filesystem::path> find_table_file(const std::string& name);
// Whether the folder a table of that name would lie in exists.
bool folder_exists(const std::string& name);
// The file beside a table with the same name and another extension ("fpt", "cdx"), any case.
std::optional<std::filesystem::path> sibling_file(const std::filesystem::path& table, const std::string& extension);
// A path as the library's routines take it (Windows-1252 bytes).
std::string library_path(const std::filesystem::path& p);
// A path the engine gives (Windows-1252 bytes).
std::filesystem::path path_from_library(const char* bytes);
// A path for messages (UTF-8).
std::string shown_path(const std::filesystem::path& p);

// The fixed 32 bytes of a table's header and the file's size.
struct Header {
  uint64_t file_size = 0;
  uint8_t version = 0;
  uint8_t year = 0, month = 0, day = 0;  // last update, as stored (see full_year)
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;      // byte 28: 0x01 production index, 0x02 memo, 0x04 database container
  uint8_t code_page = 0;  // byte 29
};
// Nothing when the file cannot be read; fails with kDamaged when it is shorter than 32 bytes.
std::optional<Header> read_header(const std::filesystem::path& table);

// A table the engine reads and never changes: dBASE 7, or one whose production index is an MDX
// (byte 28 in dBASE IV and later; a 0x03 table with its MDX beside it and no CDX).
bool names_mdx(const std::filesystem::path& table, const Header& h);
bool engine_reads_only(const std::filesystem::path& table, const Header& h);

// The year of the last update. Writers keep only the year's last two digits (0 to 99) or the
// years since 1900 (100 and up); other readers take 0 to 79 for 2000 to 2079, and so does this.
int full_year(uint8_t stored);
// The family of tables a version byte names; nullptr for a byte that names none.
const char* family_of(uint8_t version);
// Why a file cannot be a table at all (an index, a memo file, text): its version byte names no
// family, or its header length leaves no room for the field descriptors and their end mark, or
// that mark is missing. "" when it may be a table (damaged or not).
std::string not_a_table(const std::filesystem::path& file, const Header& h);

// What the library's header repair (FixCorruptDbf) would write into this table's header: it is
// run on a stand-in of the same size holding the same 32 bytes, and the stand-in read back.
struct RepairPlan {
  uint32_t count_before = 0, count_after = 0;
  uint8_t flag_before = 0, flag_after = 0;
  bool changes() const { return count_before != count_after || flag_before != flag_after; }
};
std::optional<RepairPlan> plan_repair(const std::filesystem::path& table, bool production_index,
                                      std::string* why_not = nullptr);

}  // namespace tessel_cli
