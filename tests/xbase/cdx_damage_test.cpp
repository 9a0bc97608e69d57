// Damaged CDX files: one named field broken per case, then open, walk, seek and change every
// tag. Each case must end in the expected status, never in a crash or an endless loop.
#include <gtest/gtest.h>

#include <functional>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/test_table.hpp"
#include "xbase/cdx/cdx_format.hpp"
#include "xbase/index/index_cdx.hpp"
#include "xbase/util/bytes.hpp"

namespace tessel::test {
namespace {

using xb::CdxIndex;
using xb::Code;
using xb::Status;
using xb::TagCursor;
using xb::TagDef;
namespace cdx = xb::cdx;

// A file of ours to damage: one tag "NAME" (20-byte keys, three levels) and one "AGE".
struct Sample {
  TestTable table;
  std::vector<std::uint8_t> bytes;
  // Byte offsets into bytes: the NAME tag's header, its root page, the root's first child, the
  // leftmost leaf below that child, and that leaf's right neighbour. The damage functions aim at
  // these pages without searching for them.
  std::uint32_t name_header = 0, name_root = 0, name_child = 0, name_leaf = 0, name_leaf2 = 0;
};

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t o) { return xb::get_be32(&b[o]); }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t o) { return xb::get_le32(&b[o]); }

const Sample& sample() {
  static const Sample made = [] {
    Sample s;
    s.table = TestTable({{"NAME", 'C', 20}, {"AGE", 'N', 3}});
    for (int i = 0; i < 6000; ++i) {
      std::uint32_t r = s.table.append();
      // 7919 shares no factor with 6000, so the product modulo 6000 takes each value from 0 to
      // 5999 once: i = 1 gives name1919 and i = 2 gives name3838. The names are unique and arrive
      // out of order, while the ages repeat after 90 records and give AGE many equal keys.
      s.table.set(r, "NAME", "name" + std::to_string((i * 7919) % 6000));
      s.table.set(r, "AGE", std::to_string(i % 90));
    }
    // The vector is shared with the index file object, so what the index wrote can still be read
    // here after the index is gone.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::unique_ptr<CdxIndex> ix;
    std::vector<TagDef> tags = {{"NAME", "NAME", "", false, false}, {"AGE", "AGE", "", false, false}};
    EXPECT_EQ(CdxIndex::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes), s.table.layout, tags, s.table, ix),
              Code::kOk);
    ix.reset();
    s.bytes = *bytes;
    // Directory order: AGE, NAME.
    std::uint32_t dir_root = le32(s.bytes, 0);
    const std::uint8_t* e = &s.bytes[dir_root + cdx::kLeafEntries];
    unsigned eb = s.bytes[dir_root + cdx::kLeafEntryBytes];
    std::uint64_t v = 0;
    // The second entry starts eb bytes into the entry area. Its bytes are joined lowest first, and
    // the record number mask then strips the duplicate and trailing counts from the upper bits. In
    // the directory the remaining number is the offset of the tag's header.
    for (unsigned k = 0; k < eb; ++k) v |= static_cast<std::uint64_t>(e[eb + k]) << (8 * k);
    s.name_header = static_cast<std::uint32_t>(v & le32(s.bytes, dir_root + cdx::kLeafRecnoMask));
    s.name_root = le32(s.bytes, s.name_header);
    const std::size_t kl = 20;
    // An interior page has a 12-byte header, then entries of key, 4-byte record number and 4-byte
    // child offset, the last two big-endian. With 20-byte keys the first child offset is at 12 +
    // 20 + 4 = 36.
    s.name_child = be32(s.bytes, s.name_root + 12 + kl + 4);
    std::uint32_t p = s.name_child;
    while (!(s.bytes[p] & cdx::kAttrLeaf)) p = be32(s.bytes, p + 12 + kl + 4);
    s.name_leaf = p;
    s.name_leaf2 = le32(s.bytes, p + cdx::kNodeRight);
    return s;
  }();
  return made;
}

void put16(std::vector<std::uint8_t>& b, std::size_t o, std::uint16_t v) { xb::put_le16(&b[o], v); }
void put32(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) { xb::put_le32(&b[o], v); }
void put32be(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) { xb::put_be32(&b[o], v); }

// Opens the bytes, then walks both ways, seeks and changes every tag; returns the first status
// that was not ok (ok when none).
Status exercise(std::vector<std::uint8_t> bytes, const TestTable& table, Status& open_status,
                std::uint32_t changes = 300) {
  std::unique_ptr<CdxIndex> ix;
  open_status = CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(std::move(bytes)), "S", table.layout, false, ix);
  // An open failure is also the return value, which is why the cases that fail to open list the
  // same code twice.
  if (!open_status.ok()) return open_status;
  Status first;
  // Only the earliest failure is kept, but the later steps still run, so the damage is also met by
  // the other walk, the seeks, the updates and the flush.
  auto note = [&](Status s) {
    if (first.ok()) first = s;
  };
  for (std::size_t i = 0; i < ix->tag_count(); ++i) {
    TagCursor c(ix->tag(i));
    Status s = c.top();
    // The limit is far above the sample's 6000 entries and ends a walk that a looped chain would
    // keep going. Such a walk leaves s ok, so it does not count as detected corruption.
    for (int n = 0; s.ok() && c.on_entry() && n < 100000; ++n) s = c.next();
    note(s);
    s = c.bottom();
    for (int n = 0; s.ok() && c.on_entry() && n < 100000; ++n) s = c.prev();
    note(s);
    xb::SeekResult r;
    const bool numeric = ix->tag(i).key_type() == xb::KeyType::numeric;
    for (const char* k : numeric ? std::vector<const char*>{"45", "0", "", "-1", "89.5"}
                                 : std::vector<const char*>{"name1", "name5999", "zzz", "", "45"})
      note(c.seek(k, r));
  }
  // Appends and changes: copies of existing records, and records whose first byte of data
  // changes (enough to move their keys in every tag of these tables).
  TestTable copy = table;
  // Taken before the loop appends anything, so the modulo below cycles through the original
  // records only. With n = 3, rec 4 works on record 1 again.
  const std::uint32_t n = static_cast<std::uint32_t>(copy.records.size());
  for (std::uint32_t rec = 1; rec <= changes && n > 0; ++rec) {
    copy.records.push_back(copy.records[(rec - 1) % n]);
    std::uint32_t r = static_cast<std::uint32_t>(copy.records.size());
    // Byte 0 of a record is its deletion flag, so byte 1 is the first byte of data. For rec = 1
    // the copy of name0 becomes 1ame0.
    copy.records.back()[1] = static_cast<std::uint8_t>('0' + rec % 10);
    note(ix->record_appended(copy.view(r)));
    std::uint32_t old = 1 + (rec - 1) % n;
    // A full copy, since the next line overwrites the record in place and record_changed needs the
    // old image as well as the new one.
    auto before = copy.records[old - 1];
    copy.records[old - 1][1] = static_cast<std::uint8_t>('a' + rec % 26);
    note(ix->record_changed(xb::BufferRecordView(copy.layout, before, old), copy.view(old)));
  }
  note(ix->flush());
  return first;
}

struct Case {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, const Sample&)> damage;
  Status open;  // expected from open
  Status use;   // expected first failure afterwards (ok: none)
};

const Case kCases[] = {
    {"intact", [](auto&, auto&) {}, Code::kOk, Code::kOk},
    {"directory root outside the file", [](auto& b, auto&) { put32(b, cdx::kHdrRoot, 0x7FFFFE00); },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"directory root not on a page boundary", [](auto& b, auto&) { put32(b, cdx::kHdrRoot, le32(b, 0) + 3); },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"directory key length 0", [](auto& b, auto&) { put16(b, cdx::kHdrKeyLength, 0); }, Code::kIndexCorrupt,
     Code::kIndexCorrupt},
    {"tag header offset off its page boundary",
     [](auto& b, auto& s) {
       // The last tag in the directory is NAME: move its header pointer off its page.
       std::uint32_t dir_root = le32(b, 0);
       unsigned eb = b[dir_root + cdx::kLeafEntryBytes];
       std::size_t at = dir_root + cdx::kLeafEntries + eb;
       // Adding 3 to a page-aligned offset carries into no higher byte, so rewriting the two low
       // bytes is enough and the rest of the entry keeps its value.
       std::uint32_t bad = s.name_header + 3;
       b[at] = static_cast<std::uint8_t>(bad);
       b[at + 1] = static_cast<std::uint8_t>(bad >> 8);
     },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"tag key length 241", [](auto& b, auto& s) { put16(b, s.name_header + cdx::kHdrKeyLength, 241); },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"tag expression without its NUL",
     [](auto& b, auto& s) {
       const auto at = b.begin() + static_cast<std::ptrdiff_t>(s.name_header);
       std::fill(at + 512, at + 1024, 'A');
     },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"tag root outside the file", [](auto& b, auto& s) { put32(b, s.name_header, 0xFFFFF000u); }, Code::kOk,
     Code::kIndexCorrupt},
    {"tag root at the file header", [](auto& b, auto& s) { put32(b, s.name_header, 0); }, Code::kOk,
     Code::kIndexCorrupt},
    {"interior key count above a page", [](auto& b, auto& s) { put16(b, s.name_root + cdx::kNodeCount, 400); },
     Code::kOk, Code::kIndexCorrupt},
    {"interior key count 0", [](auto& b, auto& s) { put16(b, s.name_root + cdx::kNodeCount, 0); }, Code::kOk,
     Code::kIndexCorrupt},
    {"leaf key count above a page", [](auto& b, auto& s) { put16(b, s.name_leaf + cdx::kNodeCount, 0xFFFF); },
     Code::kOk, Code::kIndexCorrupt},
    {"leaf keys overrun the entry area",
     [](auto& b, auto& s) {
       // Only 40 more than the leaf holds, a far more believable count than 0xFFFF; the entries
       // would then run into the key bytes packed at the end of the page.
       put16(b, s.name_leaf + cdx::kNodeCount, static_cast<std::uint16_t>(xb::get_le16(&b[s.name_leaf + 2]) + 40));
     },
     Code::kOk, Code::kIndexCorrupt},
    {"record number bits 40", [](auto& b, auto& s) { b[s.name_leaf + cdx::kLeafRecnoBits] = 40; }, Code::kOk,
     Code::kIndexCorrupt},
    {"bit widths beyond the entry bytes",
     [](auto& b, auto& s) {
       // Width and mask change together and still agree, so what is left to detect is that the
       // widths no longer fit the entry bytes.
       b[s.name_leaf + cdx::kLeafDupBits] = 8;
       b[s.name_leaf + cdx::kLeafDupMask] = 0xFF;
     },
     Code::kOk, Code::kIndexCorrupt},
    {"mask disagrees with its width", [](auto& b, auto& s) { b[s.name_leaf + cdx::kLeafTrailMask] = 0x7F; }, Code::kOk,
     Code::kIndexCorrupt},
    {"entry bytes 0", [](auto& b, auto& s) { b[s.name_leaf + cdx::kLeafEntryBytes] = 0; }, Code::kOk,
     Code::kIndexCorrupt},
    {"entry bytes 9", [](auto& b, auto& s) { b[s.name_leaf + cdx::kLeafEntryBytes] = 9; }, Code::kOk,
     Code::kIndexCorrupt},
    // Other writers set bits beyond root and leaf (attributes 4 to 7): no damage.
    {"attribute bits beyond root and leaf",
     [](auto& b, auto& s) {
       // The leaf bit 2 stays in 0x0106 and the root bit 1 in 0x0005, while 0x0004 has neither, so
       // each page keeps its role in the tree.
       put16(b, s.name_leaf, 0x0106);
       put16(b, s.name_root, 0x0005);
       put16(b, s.name_child, 0x0004);
     },
     Code::kOk, Code::kOk},
    {"leaf marked interior", [](auto& b, auto& s) { put16(b, s.name_leaf, 0); }, Code::kOk, Code::kIndexCorrupt},
    {"keys out of order in a leaf",
     [](auto& b, auto& s) {
       // The first key's last stored byte, raised above its neighbours.
       b[s.name_leaf + cdx::kPageSize - 1] = 0xFF;
     },
     Code::kOk, Code::kIndexCorrupt},
    {"sibling chain loops back", [](auto& b, auto& s) { put32(b, s.name_leaf2 + cdx::kNodeRight, s.name_leaf); },
     Code::kOk, Code::kIndexCorrupt},
    {"leaf points right at itself", [](auto& b, auto& s) { put32(b, s.name_leaf + cdx::kNodeRight, s.name_leaf); },
     Code::kOk, Code::kIndexCorrupt},
    {"child points at the root", [](auto& b, auto& s) { put32be(b, s.name_root + 12 + 20 + 4, s.name_root); },
     Code::kOk, Code::kIndexCorrupt},
    {"child points at its parent", [](auto& b, auto& s) { put32be(b, s.name_child + 12 + 20 + 4, s.name_child); },
     Code::kOk, Code::kIndexCorrupt},
    {"child points at another tag's page",
     [](auto& b, auto& s) {
       std::uint32_t dir_root = le32(b, 0);
       unsigned eb = b[dir_root + cdx::kLeafEntryBytes];
       std::uint64_t v = 0;
       for (unsigned k = 0; k < eb; ++k)
         v |= static_cast<std::uint64_t>(b[dir_root + cdx::kLeafEntries + k]) << (8 * k);
       std::uint32_t age_header = static_cast<std::uint32_t>(v & le32(b, dir_root + cdx::kLeafRecnoMask));
       // The target is AGE's root, an intact page with keys of another type and length, so nothing
       // in that page's own bytes is broken.
       put32be(b, s.name_root + 12 + 20 + 4, le32(b, age_header));
     },
     Code::kOk, Code::kIndexCorrupt},
    {"free list loops",
     [](auto& b, auto& s) {
       put32(b, cdx::kHdrFreeList, s.name_leaf2);
       // The page becomes its own successor in the free list. The same four bytes are the leaf's
       // attributes and key count, and NAME still links to the page, so a walk meets the change
       // too.
       put32(b, s.name_leaf2, s.name_leaf2);
     },
     Code::kOk, Code::kIndexCorrupt},
    {"free list points outside", [](auto& b, auto&) { put32(b, cdx::kHdrFreeList, 0x10000000); }, Code::kOk,
     Code::kIndexCorrupt},
    {"truncated to its header", [](auto& b, auto&) { b.resize(1000); }, Code::kIndexCorrupt, Code::kIndexCorrupt},
    {"truncated in the middle", [](auto& b, auto&) { b.resize(b.size() / 2 + 100); }, Code::kOk, Code::kIndexCorrupt},
    {"truncated before the last tag's header", [](auto& b, auto& s) { b.resize(s.name_header + 600); },
     Code::kIndexCorrupt, Code::kIndexCorrupt},
};

TEST(CdxDamage, EachBrokenFieldEndsInAStatus) {
  const Sample& s = sample();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> b = s.bytes;
    c.damage(b, s);
    Status opened;
    Status used = exercise(b, s.table, opened);
    EXPECT_EQ(opened, c.open) << xb::code_name(opened);
    EXPECT_EQ(used, c.use) << xb::code_name(used);
  }
}

// Every byte of a small fixture file flipped in turn: any status is fine, a crash is not.
TEST(CdxDamage, FlippingAnyByteOfAFixtureIsHandled) {
  TESSEL_NEED_FIXTURES();
  TestTable t = read_dbf(fixtures_dir() / "BANK.DBF");
  std::vector<std::uint8_t> good = read_bytes(fixtures_dir() / "BANK.CDX");
  std::size_t failures = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::vector<std::uint8_t> b = good;
    b[i] ^= 0xA5;
    Status opened;
    if (exercise(b, t, opened, 4) != Code::kOk) ++failures;
  }
  // Flips in unused bytes may go unnoticed, so no exact count is asked for; zero would mean that
  // no flip was ever reported.
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace tessel::test
