// tessel info TABLE: what a table is made of, from its header, the engine's descriptions of its
// fields and tags, and the files beside it.
#include <cstdio>
#include <fstream>
#include <string>

#include "cdx_peek.hpp"
#include "cli.hpp"
#include "codec.hpp"
#include "tables.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel_cli {
namespace fs = std::filesystem;
namespace {

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFFu);
  return b;
}

bool is_memo_type(char type, bool vfp) {
  return type == 'M' || type == 'G' || type == 'P' || type == 'W' || (type == 'B' && !vfp);
}

// The block size a memo file's header gives: FPT files keep it big-endian at 6; dBASE IV DBT
// files little-endian at 20; dBASE III DBT blocks are always 512 bytes.
std::string memo_block_size(const fs::path& memo, uint8_t version) {
  unsigned char b[22] = {};
  std::ifstream in(memo, std::ios::binary);
  in.read(reinterpret_cast<char*>(b), sizeof b);
  const auto got = in.gcount();
  std::string ext = memo.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".fpt") {
    if (got < 8) return "unknown (the header is incomplete)";
    return std::to_string(tessel::xb::get_be16(b + 6));
  }
  if (version == 0x8B || version == 0xCB || version == 0x8C) {
    if (got < 22) return "unknown (the header is incomplete)";
    const int size = tessel::xb::get_le16(b + 20);
    return std::to_string(size != 0 ? size : 512);
  }
  return "512";
}

void line(const char* label, const std::string& value) { std::printf("%-18s%s\n", label, value.c_str()); }

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// Columns padded to their widest cell, two blanks apart.
void print_columns(std::vector<std::vector<std::string>> rows, const std::vector<bool>& right) {
  for (auto& r : rows)
    for (auto& cell : r) cell = visible(cell);
  std::vector<size_t> width;
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], display_width(r[i]));
    }
  for (const auto& r : rows) {
    std::string out = "  ";
    for (size_t i = 0; i < r.size(); ++i) {
      const std::string pad(width[i] - display_width(r[i]), ' ');
      const bool last = i + 1 == r.size();
      out += (i < right.size() && right[i]) ? pad + r[i] : r[i] + (last ? "" : pad);
      if (!last) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::printf("%s\n", out.c_str());
  }
}

}  // namespace

int run_info(const std::vector<std::string>& args) {
  Options opt(args, {}, {"encoding"});
  opt.expect(1, 1, "info TABLE [--encoding NAME]");
  const std::string& name = opt.positional()[0];

  Session session;
  int32_t code = 0;
  TesselTable t = session.try_open(name, &code);
  if (t == 0 && last_dialog().kind == 0) fail(kMissing, "");
  if (t == 0 && code == TESSEL_XB_EXCLUSIVE) fail(kFailed, "");
  // A table whose index file is missing or damaged is opened again without it (nothing is
  // written), so that all but its tags can still be shown.
  if (t == 0 && index_failure(code)) t = session.open_for_reading(name);
  const int32_t index_code = session.index_code();

  std::optional<fs::path> file;
  if (t != 0) file = path_from_library(d4fileName(t));
  if (!file || !fs::is_regular_file(*file)) file = find_table_file(name);
  if (!file)
    fail(t == 0 ? open_exit_code(code) : kFailed,
         name + ": " + (t == 0 ? describe_open_failure(code) : "cannot find the table file"));

  const std::optional<Header> h = read_header(*file);
  if (!h) fail(kFailed, shown_path(*file) + ": cannot read the file");
  // What the engine refused may be no table at all: then there is no header to show.
  if (t == 0) {
    const std::string why = not_a_table(*file, *h);
    if (!why.empty()) fail(kDamaged, shown_path(*file) + ": not a table: " + why);
  }
  const bool vfp = h->version == 0x30 || h->version == 0x31 || h->version == 0x32;

  line("table:", shown_path(*file));
  line("format:", std::string(family_of(h->version)) + " (version byte " + hex2(h->version) + ")");
  if (h->month >= 1 && h->month <= 12 && h->day >= 1 && h->day <= 31) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", full_year(h->year), h->month, h->day);
    line("last update:", date);
  }
  // The count the file's size gives, as the header repair computes it.
  std::string why_not;
  const std::optional<RepairPlan> plan = plan_repair(*file, (h->flags & 0x01) != 0, &why_not);
  std::string records = std::to_string(h->record_count) + " in the header";
  if (h->record_length == 0)
    records += ", none by the file size (the record length is 0)";
  else if (plan)
    records += ", " + std::to_string(plan->count_after) + " by the file size";
  line("records:", records);
  line("file size:", std::to_string(h->file_size) + " bytes");
  line("header length:", std::to_string(h->header_length) + " bytes");
  line("record length:", std::to_string(h->record_length) + " bytes");
  std::string code_page = hex2(h->code_page) + " " + code_page_of_mark(h->code_page).description;
  if (opt.has("encoding"))
    code_page += "; texts read as " + TextCodec(parse_encoding(*opt.value("encoding")), "--encoding").name();
  line("code page:", code_page);

  const std::optional<fs::path> cdx = sibling_file(*file, "cdx");
  // dBASE IV and later name an MDX by the flag, which the engine does not keep (it reads such a
  // table and changes nothing).
  const bool mdx = names_mdx(*file, *h);
  std::string index = (h->flags & 0x01) ? "yes" : "no";
  index += " (flag " + hex2(h->flags & 0x01) + ")";
  if (mdx)
    index += ", an MDX, which the engine does not keep: the table is read only";
  else if ((h->flags & 0x01) && !cdx)
    index += ", but there is no index file";
  if (!(h->flags & 0x01) && cdx) index += ", though " + shown_path(cdx->filename()) + " lies beside it";
  line("production index:", index);

  std::fflush(stdout);
  if (plan && h->record_length != 0 && plan->count_after != h->record_count)
    std::fprintf(
        stderr,
        "tessel: warning: the header counts %u records but the file size gives %u (tessel repair mends the count)\n",
        h->record_count, plan->count_after);

  if (t == 0) {
    std::fflush(stdout);
    fail(open_exit_code(code), name + ": " + describe_open_failure(code));
  }

  const TextCodec codec = table_codec(t, opt.value("encoding"), name);
  const std::vector<FieldDesc> fields = fields_of(t);
  bool memo_fields = false;
  for (const FieldDesc& f : fields) memo_fields = memo_fields || is_memo_type(f.type, vfp);
  std::optional<fs::path> memo = sibling_file(*file, vfp || h->version == 0xF5 || h->version == 0xFB ? "fpt" : "dbt");
  if (!memo) memo = sibling_file(*file, "fpt");
  if (!memo) memo = sibling_file(*file, "dbt");
  if (memo)
    line("memo file:", shown_path(memo->filename()) + ", block size " + memo_block_size(*memo, h->version));
  else
    line("memo file:", memo_fields ? "missing" : "none");
  line("index file:", cdx ? shown_path(cdx->filename()) : "none");

  std::printf("\nfields: %zu\n", fields.size());
  std::vector<std::vector<std::string>> rows = {{"NAME", "TYPE", "LEN", "DEC", "FLAGS"}};
  for (const FieldDesc& f : fields) {
    std::string flags;
    if (f.nullable) flags += "null";
    if (f.binary) flags += flags.empty() ? "binary" : " binary";
    rows.push_back(
        {codec.decode(f.name), std::string(1, f.type), std::to_string(f.length), std::to_string(f.decimals), flags});
  }
  print_columns(rows, {false, false, true, true, false});

  // An index the engine cannot use may still have a tag directory that reads.
  std::vector<TagDesc> tags;
  bool whole = true;
  if (index_code != 0) {
    PeekedTags peeked;
    if (cdx) peeked = peek_cdx_tags(*cdx);
    if (peeked.tags.empty()) {
      std::printf("\ntags: unknown (the index file cannot be read)\n");
      return kOk;
    }
    tags = std::move(peeked.tags);
    whole = peeked.whole;
    std::printf("\ntags: %zu%s (read from the damaged index file's tag directory)\n", tags.size(),
                whole ? "" : " or more");
  } else {
    tags = tags_of(t);
    std::printf("\ntags: %zu\n", tags.size());
  }
  if (!tags.empty()) {
    rows = {{"NAME", "KEY", "FOR", "UNIQUE", "DESCENDING"}};
    for (const TagDesc& g : tags)
      rows.push_back({codec.decode(g.name), codec.decode(g.expression), codec.decode(g.filter), yes_no(g.unique),
                      yes_no(g.descending)});
    print_columns(rows, {});
  }
  return kOk;
}

}  // namespace tessel_cli
