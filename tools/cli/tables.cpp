// The table subcommands' common ground: the library's engine instance and mOpen, the engine's
// codes in words, field and tag descriptions, the files of a table, and the header as the
// library's repair routine reads it.
#include "tables.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "cli.hpp"
#include "codec.hpp"
#include "platform.hpp"
#include "tessel/tessel.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

// Opens tables through the engine and describes them, and reads table headers straight from the
// file without it. Session turns a UTF-8 name into the library's text, calls mOpen and hands back
// a handle or an engine code; describe_code and exit_code_of turn such codes into words and exit
// codes. last_dialog is state shared by the whole process: try_open clears it before each mOpen,
// and the failure paths read it before the next open. The header functions work on the first 32
// bytes of the file, and plan_repair tries the library's repair on a scratch file to learn what it
// would change.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string utf8_string(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Goes through u8string so that the bytes are taken as UTF-8 whatever the system's narrow encoding
// is.
fs::path path_of_utf8(const std::string& name) {
  const std::string s = with_native_separators(name);
  return fs::path(std::u8string(s.begin(), s.end()));
}

// The entry of folder whose name equals name without regard to ASCII case.
std::optional<fs::path> find_in_folder(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = folder / fs::path(std::u8string(name.begin(), name.end()));
  // The exact spelling wins over the scan, which matters where a folder can hold both orders.dbf
  // and ORDERS.DBF.
  if (fs::is_regular_file(exact, ec)) return exact;
  const std::string wanted = lower_ascii(name);
  // An empty folder is scanned as the current one, but the result below is joined to the folder as
  // given, so a bare name stays bare.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    if (lower_ascii(utf8_string(entry.path().filename())) == wanted && entry.is_regular_file(ec))
      return folder / entry.path().filename();
  }
  return std::nullopt;
}

// Reads up to n bytes from the start of a file; how many came.
size_t read_start(const fs::path& p, unsigned char* buffer, size_t n) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return 0;
  in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
  // A short read sets the stream's fail state, yet gcount still tells how many bytes came. A file
  // that cannot be opened and an empty one both give 0.
  return static_cast<size_t>(in.gcount());
}

// A scratch file that is removed when the object goes.
class ScratchFile {
 public:
  // Only picks an unused name; the file itself is made by whoever writes to path(). After 16 names
  // that are all taken path_ stays empty, so callers have to test for that.
  ScratchFile() {
    std::random_device rd;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      const fs::path p = dir / ("tessel-check-" + std::to_string(rd()) + ".dbf");
      if (!fs::exists(p, ec)) path_ = p;
    }
  }
  ~ScratchFile() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  // A copy would remove the same file a second time, or while the other object still uses it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

// A table that did not open: the library has told the user already of a missing table, or of
// one held elsewhere past the retries (answered Cancel); the rest is told here.
void fail_open(const std::string& name, int32_t code) {
  // Looks at the dialog of the latest try_open, so no other open may come between the failure and
  // this call. The message is empty because the user has been told already.
  if (last_dialog().kind == 0) fail(kMissing, "");
  if (code == TESSEL_XB_EXCLUSIVE) fail(kFailed, "");
  fail(open_exit_code(code), name + ": " + describe_open_failure(code, name));
}

// Made at first use and returned by reference, so that callers can both reset and read the one
// record.
DialogSeen& last_dialog() {
  static DialogSeen seen;
  return seen;
}

Session::Session() : engine_(OpenData()) {
  if (engine_ == 0) fail(kFailed, "the engine could not start (out of memory)");
}

Session::~Session() { CloseData(engine_); }

// Leaves the decision about a failure to the caller: the result is 0 and *code holds the engine's
// code. On success *code is 0.
TesselTable Session::try_open(const std::string& name, int32_t* code) {
  tessel::TextVar n(library_text("table name", name));
  tessel::TextVar none;
  last_dialog() = DialogSeen{};
  const TesselTable t = mOpen(engine_, n.get(), none.get());
  *code = t == 0 ? code4errorCode(engine_, -5) : 0;
  return t;
}

// Ends the job on any failure, unlike try_open. With an empty tag no tag is selected.
TesselTable Session::open(const std::string& name, const std::string& tag) {
  int32_t code = 0;
  const TesselTable t = try_open(name, &code);
  if (t == 0) fail_open(name, code);
  if (!tag.empty()) {
    const std::string tag_bytes = library_text("tag name", tag);
    const TesselTag selected = d4tag(t, tag_bytes.c_str());
    if (selected == 0) {
      std::string names;
      // Lists the tags there are for the message; two tags A and B come out as "A, B".
      for (const TagDesc& d : tags_of(t)) names += (names.empty() ? "" : ", ") + utf8_from_cp1252(d.name);
      fail(kUnknownTag,
           name + " has no tag " + tag + (names.empty() ? " (it has no index tags)" : " (its tags: " + names + ")"));
    }
    // A tag the engine cannot use (an expression it cannot evaluate, a key form it does not
    // read) is refused with its reason, not walked as record order.
    const int32_t refused = d4tagSelectP(t, selected);
    if (refused != 0) fail(exit_code_of(refused), name + ": tag " + tag + " cannot be used: " + describe_code(refused));
  }
  return t;
}

bool index_failure(int32_t code) {
  // A missing file counts because a table that was found can only be missing its index, which
  // callers check through last_dialog first. The range takes in TESSEL_XB_E_INDEX and the 19 codes
  // below it: E_INDEX - 19 is inside, E_INDEX - 20 is not.
  return code == TESSEL_XB_E_NO_FILE || (code <= TESSEL_XB_E_INDEX && code > TESSEL_XB_E_INDEX - 20);
}

// Tries a second time without the index when the first open failed over it. *code keeps the first
// try's code even if the second succeeds, so a handle together with a nonzero *code means that the
// table is open without its index. *retry_code belongs to the second try and stays 0 when there
// was none.
TesselTable Session::try_open_past_index(const std::string& name, int32_t* code, int32_t* retry_code) {
  *retry_code = 0;
  TesselTable t = try_open(name, code);
  if (t == 0 && last_dialog().kind != 0 && index_failure(*code)) {
    // The setting belongs to the engine, not to this one open, so the earlier value is kept and
    // put back whether or not the retry succeeds.
    const int32_t kept = code4autoOpen(engine_, 0);
    t = try_open(name, retry_code);
    code4autoOpen(engine_, kept);
  }
  return t;
}

TesselTable Session::open_for_reading(const std::string& name) {
  // Cleared for each open, so that a code from an earlier table is not taken for this one's.
  index_code_ = 0;
  int32_t code = 0, again = 0;
  TesselTable t = try_open_past_index(name, &code, &again);
  if (t == 0) fail_open(name, code);
  // The table is open at this point, so a nonzero code can only come from a first try that failed
  // over the index.
  if (code != 0) {
    index_code_ = code;
    // Flushed so that the warning on stderr appears after the output printed before it.
    std::fflush(stdout);
    std::fprintf(stderr, "tessel: warning: %s: %s; read without it, in record order, and nothing changed\n",
                 name.c_str(), describe_open_failure(code, name).c_str());
  }
  return t;
}

// The table itself is there (mOpen found it): a file the engine misses is its index.
std::string describe_open_failure(int32_t code, const std::string& name) {
  // Looks at the file itself only for a header error, and only when there is a name to find it by;
  // if the file does look like a table, the engine's own reason is given below.
  if (code == TESSEL_XB_E_HEADER && !name.empty()) {
    // A refused header may belong to no table at all (an index, a memo file).
    if (const auto file = find_table_file(name))
      if (const auto h = read_header(*file); h && !not_a_table(*file, *h).empty())
        return "not a table: " + not_a_table(*file, *h);
  }
  // describe_code would say "the file does not exist" here, which would mislead about a table that
  // was found.
  if (code == TESSEL_XB_E_NO_FILE)
    return "its header says it has an index file (.cdx), which is missing (engine code " + std::to_string(code) + ")";
  return describe_code(code);
}

// While opening, a missing file means a table without the index its header promises, hence
// kDamaged; exit_code_of alone would give kMissing.
int open_exit_code(int32_t code) { return code == TESSEL_XB_E_NO_FILE ? kDamaged : exit_code_of(code); }

std::string describe_code(int32_t code) {
  // Stays null for a code without words of its own, which then reads as "an index error" if it
  // lies in the index range and as "failed" otherwise. The number is appended in either case.
  const char* what = nullptr;
  switch (code) {
    case TESSEL_XB_LOCKED: what = "locked by another user"; break;
    case TESSEL_XB_EXCLUSIVE: what = "held exclusively by another user"; break;
    case TESSEL_XB_E_ARGUMENT: what = "bad argument"; break;
    case TESSEL_XB_E_MEMORY: what = "out of memory"; break;
    case TESSEL_XB_E_NO_FILE: what = "the file does not exist"; break;
    case TESSEL_XB_E_OPEN: what = "the file exists but could not be opened"; break;
    case TESSEL_XB_E_EXISTS: what = "a file of that name exists"; break;
    case TESSEL_XB_E_READ: what = "a read failed"; break;
    case TESSEL_XB_E_WRITE: what = "a write failed"; break;
    case TESSEL_XB_E_LOCK: what = "the system refused a lock"; break;
    case TESSEL_XB_E_READ_ONLY: what = "the table could only be opened for reading"; break;
    case TESSEL_XB_E_UNSUPPORTED: what = "not an operation the engine does"; break;
    case TESSEL_XB_E_READ_ONLY_FORMAT:
      what = "a table the engine only reads (dBASE 7, or one whose production index is an MDX): changes refused";
      break;
    case TESSEL_XB_E_ACCESS: what = "access to the file was denied"; break;
    case TESSEL_XB_E_HEADER:
      what = "damaged header: the file is shorter than its header, or its version byte is unknown";
      break;
    case TESSEL_XB_E_HEADER_LENGTH: what = "damaged header: the header length cannot hold the field descriptors"; break;
    case TESSEL_XB_E_RECORD_LENGTH:
      what = "damaged header: the record length is 0 or below the sum of the field widths";
      break;
    case TESSEL_XB_E_FIELD_CORRUPT: what = "damaged header: a field descriptor is invalid"; break;
    case TESSEL_XB_E_TRUNCATED:
      what = "damaged header: the file holds fewer records than the header counts; tessel repair mends the count";
      break;
    case TESSEL_XB_E_MEMO_OPEN: what = "the table has memo fields but its memo file is missing"; break;
    case TESSEL_XB_E_MEMO_HEADER: what = "the memo file's header is damaged"; break;
    case TESSEL_XB_E_MEMO_BLOCK: what = "a memo lies outside the memo file"; break;
    case TESSEL_XB_E_INDEX_CORRUPT: what = "the index file is damaged"; break;
    case TESSEL_XB_E_EXPRESSION: what = "a key or FOR expression that this table cannot evaluate"; break;
    case TESSEL_XB_E_NO_TAG: what = "no tag of that name"; break;
    case TESSEL_XB_E_DUPLICATE_TAG: what = "a tag is named twice"; break;
    case TESSEL_XB_E_KEY_TOO_LONG: what = "a key wider than 240 bytes"; break;
    case TESSEL_XB_E_TAG_UNUSABLE: what = "a tag that cannot be kept with this table"; break;
    case TESSEL_XB_E_INDEX_STALE:
      what =
          "the index is out of date with the table (a record's key now is not its entry's); tessel check lists what "
          "differs, tessel reindex rebuilds the index";
      break;
    default: break;
  }
  std::string s =
      what ? what : (code <= TESSEL_XB_E_INDEX && code > TESSEL_XB_E_INDEX - 20 ? "an index error" : "failed");
  return s + " (engine code " + std::to_string(code) + ")";
}

int exit_code_of(int32_t code) {
  if (code == TESSEL_XB_E_NO_FILE) return kMissing;
  if (code == TESSEL_XB_E_NO_TAG) return kUnknownTag;
  // The codes run downwards, so TESSEL_XB_E_HEADER is the upper end of this range and
  // TESSEL_XB_E_MEMO_BLOCK the lower. A code added between them becomes kDamaged. Of the index
  // codes only the corrupt and the stale one count as damage; the others fall through to kFailed.
  if ((code <= TESSEL_XB_E_HEADER && code >= TESSEL_XB_E_MEMO_BLOCK) || code == TESSEL_XB_E_INDEX_CORRUPT ||
      code == TESSEL_XB_E_INDEX_STALE)
    return kDamaged;
  return kFailed;
}

std::vector<FieldDesc> fields_of(TesselTable t) {
  std::vector<FieldDesc> out;
  TesselFieldInfo* info = d4fieldInfo(t);
  if (!info) return out;
  // The engine's array has no count; an entry with a null name ends it.
  for (const TesselFieldInfo* f = info; f->name; ++f) {
    FieldDesc d;
    d.name = f->name;
    d.type = static_cast<char>(f->type);
    d.length = f->length;
    d.decimals = f->decimals;
    d.nullable = (f->nulls & TESSEL_XB_FIELD_NULLABLE) != 0;
    d.binary = (f->nulls & TESSEL_XB_FIELD_BINARY) != 0;
    out.push_back(std::move(d));
  }
  // The array is this function's to free, and only after the last entry has been read.
  u4freeDefault(info);
  return out;
}

bool has_production_index(TesselTable t) { return d4index(t, "") != 0; }

// The result is empty both when there is no index and when the engine gives no tag information, so
// callers cannot tell the two apart.
std::vector<TagDesc> tags_of(TesselTable t) {
  std::vector<TagDesc> out;
  const TesselIndex index = d4index(t, "");
  if (index == 0) return out;
  TesselTagInfo* info = i4tagInfo(index);
  if (!info) return out;
  for (const TesselTagInfo* g = info; g->name; ++g) {
    TagDesc d;
    d.name = g->name;
    // A tag may come without an expression or a filter, and a null pointer must not be used as a
    // string.
    d.expression = g->expression ? g->expression : "";
    d.filter = g->filter ? g->filter : "";
    d.unique = g->unique != 0;
    d.descending = g->descending != 0;
    out.push_back(std::move(d));
  }
  u4freeDefault(info);
  return out;
}

// An encoding given by the user wins over the header's mark, and the mark wins over the default of
// 1252.
TextCodec table_codec(TesselTable t, const std::optional<std::string>& encoding, const std::string& name) {
  if (encoding) return TextCodec(parse_encoding(*encoding), "--encoding " + *encoding);
  int code_page = 1252;
  if (const auto h = read_header(path_from_library(d4fileName(t)))) {
    const CodePageMark mark = code_page_of_mark(h->code_page);
    // A mark that maps to code page 0 leaves the default in place, as does a header that could not
    // be read.
    if (mark.code_page != 0) code_page = mark.code_page;
  }
  return TextCodec(code_page, name);
}

// The name as given is tried first, and ".dbf" is added only to a name without an extension. So
// "orders" finds a file orders, else orders.dbf or ORDERS.DBF, while "orders.txt" is never tried
// as "orders.txt.dbf".
std::optional<fs::path> find_table_file(const std::string& name) {
  const fs::path given = path_of_utf8(name);
  const fs::path folder = given.parent_path();
  const std::string file = utf8_string(given.filename());
  // A name that ends in a separator has no file part.
  if (file.empty()) return std::nullopt;
  if (auto found = find_in_folder(folder, file)) return found;
  if (!given.has_extension()) return find_in_folder(folder, file + ".dbf");
  return std::nullopt;
}

bool folder_exists(const std::string& name) {
  const fs::path folder = path_of_utf8(name).parent_path();
  std::error_code ec;
  // A bare file name has no parent path and means the current folder, which counts as there.
  return folder.empty() || fs::is_directory(folder, ec);
}

// The extension comes without its dot: for orders.dbf, "cdx" finds orders.cdx or ORDERS.CDX.
std::optional<fs::path> sibling_file(const fs::path& table, const std::string& extension) {
  return find_in_folder(table.parent_path(), utf8_string(table.stem()) + "." + extension);
}

std::string library_path(const fs::path& p) { return library_text("file name", utf8_string(p)); }

std::string shown_path(const fs::path& p) { return utf8_string(p); }

// Takes the library's bytes as Windows-1252, and a null pointer as an empty name.
fs::path path_from_library(const char* bytes) { return path_of_utf8(utf8_from_cp1252(bytes ? bytes : "")); }

// Gives nothing when the file's size cannot be had, but ends the job when fewer than 32 bytes
// come, so callers that must go on need to expect both.
std::optional<Header> read_header(const fs::path& table) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(table, ec);
  if (ec) return std::nullopt;
  unsigned char b[32] = {};
  const size_t got = read_start(table, b, sizeof b);
  if (got < sizeof b)
    fail(kDamaged, shown_path(table) + ": damaged header: the file is " + std::to_string(size) +
                       " bytes long, shorter than the 32 bytes of a table header");
  Header h;
  h.file_size = size;
  h.version = b[0];
  h.year = b[1];
  h.month = b[2];
  h.day = b[3];
  // The numbers are stored low byte first: the bytes 10 27 00 00 give 0x2710, a count of 10000.
  h.record_count = tessel::xb::get_le32(b + 4);
  h.header_length = tessel::xb::get_le16(b + 8);
  h.record_length = tessel::xb::get_le16(b + 10);
  h.flags = b[28];
  h.code_page = b[29];
  return h;
}

// Covers years stored modulo 100 and years counted from 1900: 24 and 124 both give 2024. The turn
// lies at 80, so 79 gives 2079 and 80 gives 1980.
int full_year(uint8_t stored) { return stored < 80 ? 2000 + stored : 1900 + stored; }

bool names_mdx(const fs::path& table, const Header& h) {
  if (!(h.flags & 0x01)) return false;
  // Version 0x03 is shared by dBASE and FoxPro, so there the flag alone does not tell which kind
  // of index is meant. The files beside the table decide, and a .cdx rules the .mdx out.
  return h.version == 0x8B || h.version == 0x04 || h.version == 0x8C ||
         (h.version == 0x03 && !sibling_file(table, "cdx") && sibling_file(table, "mdx"));
}

bool engine_reads_only(const fs::path& table, const Header& h) {
  // Versions 0x04 and 0x8C are read-only with or without an index; the others only when they name
  // an MDX.
  return h.version == 0x04 || h.version == 0x8C || names_mdx(table, h);
}

// Returns null for an unknown version, and not_a_table refuses a file on that answer, so a version
// added here is also accepted there.
const char* family_of(uint8_t version) {
  switch (version) {
    case 0x02: return "FoxBASE";
    case 0x03: return "dBASE III / FoxPro, no memo";
    case 0x04: return "dBASE 7, no memo";
    case 0x05: return "dBASE V, no memo";
    case 0x30: return "Visual FoxPro";
    case 0x31: return "Visual FoxPro, with autoincrement fields";
    case 0x32: return "Visual FoxPro, with varchar fields";
    case 0x43: return "dBASE IV SQL table";
    case 0x63: return "dBASE IV SQL system table";
    case 0x83: return "dBASE III with a DBT memo";
    case 0x8B: return "dBASE IV with a DBT memo";
    case 0x8C: return "dBASE 7 with a DBT memo";
    case 0xCB: return "dBASE IV SQL table with a memo";
    case 0xF5: return "FoxPro 2 with an FPT memo";
    case 0xFB: return "FoxBASE with a memo";
    default: return nullptr;
  }
}

// An empty result means that the file looks like a table; otherwise the result is the reason it
// does not, worded to follow "not a table: ".
std::string not_a_table(const fs::path& file, const Header& h) {
  char version[8];
  std::snprintf(version, sizeof version, "0x%02X", h.version);
  if (!family_of(h.version))
    return std::string("its first byte, ") + version + ", is the version byte of no kind of table";
  // 32 bytes of header, a field descriptor of 32 bytes at least, the end mark 0x0D.
  if (h.header_length < 65 || h.header_length > h.file_size)
    return "its header length, " + std::to_string(h.header_length) +
           ", leaves no room for field descriptors in a file of " + std::to_string(h.file_size) + " bytes";
  // The header length is a 16-bit number, so this buffer stays below 64 KB however large the file
  // is.
  std::string head(h.header_length, '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (static_cast<size_t>(in.gcount()) < head.size()) return "its header cannot be read";
  // Descriptors of 32 bytes after the 32 of the header, or dBASE 7's of 48 after 68.
  for (size_t at = 64; at < head.size(); at += 32)
    if (head[at] == '\x0D') return "";
  // 116 is 68 plus one descriptor of 48, as 64 above is 32 plus 32. Only places where a descriptor
  // could start are tested, because 0x0D can be an ordinary byte inside one, such as a field
  // length of 13. Both layouts are tried whatever the version byte says.
  for (size_t at = 116; at < head.size(); at += 48)
    if (head[at] == '\x0D') return "";
  return "its field descriptors have no end mark (0x0D) within its header length";
}

// Finds out what a repair would do without writing to the table: the library's routine runs on a
// scratch file, and the header bytes before and after are compared. On refusal the result is empty
// and the reason goes to why_not, which may be null.
std::optional<RepairPlan> plan_repair(const fs::path& table, bool production_index, std::string* why_not) {
  auto refuse = [&](std::string why) -> std::optional<RepairPlan> {
    if (why_not) *why_not = std::move(why);
    return std::nullopt;
  };
  std::error_code ec;
  const uintmax_t size = fs::file_size(table, ec);
  if (ec) return refuse("cannot read " + shown_path(table));
  unsigned char before[32] = {};
  if (read_start(table, before, sizeof before) < sizeof before) return refuse("the header is incomplete");

  // Declared outside the block below so that it lives until the function returns, and every return
  // after this removes the file.
  ScratchFile scratch;
  if (scratch.path().empty()) return refuse("no scratch folder to check in");
  {
    // The block closes the stream, so the 32 bytes are in the file before it is resized and handed
    // to the library.
    std::ofstream out(scratch.path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(before), sizeof before);
    if (!out) return refuse("cannot write a scratch file in " + shown_path(scratch.path().parent_path()));
  }
  // The same size without the same bytes: the repair reads only the 32 bytes and the size.
  fs::resize_file(scratch.path(), size, ec);
  if (ec) return refuse("cannot make a scratch file of " + std::to_string(size) + " bytes");
  tessel::TextVar name(library_path(scratch.path()));
  FixCorruptDbf(name.get(), production_index ? 1 : 0);
  unsigned char after[32] = {};
  // Read back from disk because the routine is given only a file name and leaves its result in
  // that file.
  if (read_start(scratch.path(), after, sizeof after) < sizeof after) return refuse("the scratch file went away");

  RepairPlan plan;
  // Offset 4 holds the record count and byte 28 the flags, the same places read_header takes them
  // from. Equal values before and after mean that the repair would leave that part as it is.
  plan.count_before = tessel::xb::get_le32(before + 4);
  plan.count_after = tessel::xb::get_le32(after + 4);
  plan.flag_before = before[28];
  plan.flag_after = after[28];
  return plan;
}

}  // namespace tessel_cli
