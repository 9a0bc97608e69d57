// Tag B-trees at page level: inserts and deletes against a model, bulk builds, reopening,
// page reuse and cursors that outlive changes, over a table of key shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "xbase/cdx/cdx_file.hpp"

namespace tessel::test {
namespace {

using xb::Code;
using xb::Status;
using xb::cdx::CdxFile;
using xb::cdx::Cursor;
using xb::cdx::Tree;

using Entry = std::pair<std::vector<std::uint8_t>, std::uint32_t>;
using Model = std::set<Entry>;

// Selects the byte pattern make_key lays over a key already filled with the shape's pad byte.
enum class Keys { random_text, few_distinct, trailing_pad, binary };

// One row of the parameter table. A small key space combined with a small max_recno makes repeated
// entries likely, while long keys leave room for fewer entries on a page.
struct Shape {
  const char* name;
  std::uint16_t key_length;
  // Fills the unused tail of generated keys and is also given to the tree, so the two must agree.
  std::uint8_t pad;
  Keys keys;
  // Record numbers are drawn as 1 + rng() % max_recno, so they run from 1 to this value and 0
  // never occurs. The seek tests rely on that to use 0 as a lower bound.
  std::uint32_t max_recno;
  // Set on every CdxFile the fixture opens, since it belongs to the object and reopen makes a new
  // one.
  std::size_t cache_limit;
};

const Shape kShapes[] = {
    {"text10", 10, ' ', Keys::random_text, 5000, 16384},       {"dups8", 8, 0, Keys::few_distinct, 5000, 16384},
    {"blanks30", 30, ' ', Keys::trailing_pad, 5000, 16384},    {"numeric8", 8, 0, Keys::binary, 5000, 16384},
    {"long240", 240, ' ', Keys::random_text, 1u << 20, 16384},  // five-byte leaf entries
    {"tinycache", 12, ' ', Keys::random_text, 100000, 16},      // pages leave the cache all the time
    {"key1", 1, ' ', Keys::few_distinct, 3000000, 16384},
};

// Returns a key of exactly key_length bytes. It draws from the caller's generator, so adding or
// removing a draw changes every later key of a test with a fixed seed.
std::vector<std::uint8_t> make_key(std::mt19937& rng, const Shape& s) {
  std::vector<std::uint8_t> k(s.key_length, s.pad);
  switch (s.keys) {
    case Keys::random_text:
      for (auto& b : k) b = static_cast<std::uint8_t>('A' + rng() % 26);
      break;
    // Only five keys exist: one letter from 'a' to 'e' repeated over the first three bytes, or
    // over one byte when the key is that short. For dups8, 'c' gives "ccc" and five zero bytes.
    // Entries then differ mostly by record number.
    case Keys::few_distinct: {
      std::uint8_t v = static_cast<std::uint8_t>('a' + rng() % 5);
      std::fill(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(k.size(), 3)), v);
      break;
    }
    // The filled part may have any length from 0 to key_length, so a key can be all pad or have
    // none. With blanks30, n = 2 gives two letters and 28 blanks.
    case Keys::trailing_pad: {
      std::size_t n = rng() % (s.key_length + 1);
      for (std::size_t i = 0; i < n; ++i) k[i] = static_cast<std::uint8_t>('a' + rng() % 3);
      break;
    }
    // Three random bytes followed by zeros, so bytes of 0x80 and above occur and keys must compare
    // as unsigned.
    case Keys::binary:
      for (std::size_t i = 0; i < k.size(); ++i) k[i] = i < 3 ? static_cast<std::uint8_t>(rng()) : 0;
      break;
  }
  return k;
}

// Runs each test once per shape on a file with a single tag. The tests change the tree and a
// std::set of (key, record number) pairs alike, then compare them. The set's order, by key bytes
// and then by record number, is the order the tree must keep.
class TreeTest : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    // The fixture shares these bytes with the index file object, so they outlive it and reopen can
    // read back what was flushed.
    bytes_ = std::make_shared<std::vector<std::uint8_t>>();
    ASSERT_EQ(CdxFile::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes_), file_), Code::kOk);
    file_->set_cache_limit(GetParam().cache_limit);
    xb::cdx::TagHeader h;
    h.key_length = GetParam().key_length;
    h.options = xb::cdx::kOptCompact | xb::cdx::kOptCompound;
    h.key_expr = "K";
    ASSERT_EQ(file_->add_tag("T", h, GetParam().pad, tree_), Code::kOk);
  }

  // Replaces file_ and tree_ with objects read from the flushed bytes. Any Tree pointer taken
  // earlier belongs to the destroyed file, so callers must go through tree_ again.
  void reopen() {
    // The flush has to come before the reset, because the new object sees only what has reached
    // bytes_.
    ASSERT_EQ(file_->flush(), Code::kOk);
    file_.reset();
    ASSERT_EQ(CdxFile::open(std::make_unique<xb::SharedMemoryIndexFile>(bytes_), "X", false, file_), Code::kOk);
    file_->set_cache_limit(GetParam().cache_limit);
    ASSERT_EQ(file_->tags().size(), 1u);
    ASSERT_EQ(file_->tree(file_->tags()[0].header, tree_), Code::kOk);
    // The lookup by header takes no pad byte, so it is set again here before the tree is used.
    tree_->pad = GetParam().pad;
  }

  // Walks forward and backward and compares with the model.
  void expect_matches(const Model& model) {
    std::vector<Entry> fwd, back;
    Cursor c;
    ASSERT_EQ(file_->first(*tree_, c), Code::kOk);
    while (c.on_entry()) {
      fwd.push_back({c.key, c.recno});
      ASSERT_EQ(file_->next(*tree_, c), Code::kOk);
    }
    // The same cursor is used again after running off the end, so last must place it afresh.
    ASSERT_EQ(file_->last(*tree_, c), Code::kOk);
    while (c.on_entry()) {
      back.push_back({c.key, c.recno});
      ASSERT_EQ(file_->prev(*tree_, c), Code::kOk);
    }
    // The backward walk gathers entries from greatest to least; reversed, it must equal the model
    // too, which checks prev independently of next.
    std::reverse(back.begin(), back.end());
    std::vector<Entry> want(model.begin(), model.end());
    ASSERT_EQ(fwd.size(), want.size());
    EXPECT_TRUE(fwd == want);
    EXPECT_TRUE(back == want);
  }

  // Tries both edges of a run of equal keys, using keys known to be present. An empty model is
  // skipped, as there would be nothing to pick from.
  void expect_seeks(const Model& model, std::mt19937& rng) {
    if (model.empty()) return;
    std::vector<Entry> all(model.begin(), model.end());
    for (int i = 0; i < 50; ++i) {
      const Entry& e = all[rng() % all.size()];
      Cursor c;
      // Record 0 sorts before every real record, so this must land on the first entry with the
      // key. If a key has records 4 and 9, the seek finds 4.
      ASSERT_EQ(file_->seek(*tree_, e.first, 0, false, c), Code::kOk);
      auto it = model.lower_bound({e.first, 0});
      ASSERT_TRUE(c.on_entry());
      EXPECT_EQ(c.key, it->first);
      EXPECT_EQ(c.recno, it->second);
      // Past every entry with this key.
      ASSERT_EQ(file_->seek(*tree_, e.first, 0xFFFFFFFFu, true, c), Code::kOk);
      // With the largest record number and the "after" flag, the seek passes the whole run of this
      // key, so the expected entry is the first one of the next greater key, or none at all.
      auto up = model.upper_bound({e.first, 0xFFFFFFFFu});
      if (up == model.end()) {
        EXPECT_FALSE(c.on_entry());
      } else {
        ASSERT_TRUE(c.on_entry());
        EXPECT_EQ(c.recno, up->second);
      }
    }
  }

  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::unique_ptr<CdxFile> file_;
  Tree* tree_ = nullptr;
};

TEST_P(TreeTest, InsertsAndDeletesKeepOrderAcrossBatchesAndReopening) {
  const Shape& s = GetParam();
  std::mt19937 rng(1234);
  Model model;
  for (int batch = 0; batch < 6; ++batch) {
    for (int i = 0; i < 1500; ++i) {
      Entry e{make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)};
      bool added = false;
      ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
      // A pair drawn twice must be reported as not added, just as the set reports it.
      EXPECT_EQ(added, model.insert(e).second);
    }
    // Delete a third of what is there, and a few entries that are not.
    std::vector<Entry> all(model.begin(), model.end());
    // Shuffling spreads the deletions over the whole tree instead of removing one run from the
    // front.
    std::shuffle(all.begin(), all.end(), rng);
    for (std::size_t i = 0; i < all.size() / 3; ++i) {
      bool removed = false;
      ASSERT_EQ(file_->erase(*tree_, all[i].first, all[i].second, removed), Code::kOk);
      EXPECT_TRUE(removed);
      model.erase(all[i]);
    }
    for (int i = 0; i < 20; ++i) {
      Entry e{make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)};
      bool removed = false;
      ASSERT_EQ(file_->erase(*tree_, e.first, e.second, removed), Code::kOk);
      // A random entry may happen to exist, above all in the shapes with few keys, so the model
      // decides what is expected.
      EXPECT_EQ(removed, model.erase(e) == 1);
    }
    expect_matches(model);
    expect_seeks(model, rng);
    // Reopens after batches 1, 3 and 5 only, so the others go on with the pages and state already
    // in memory.
    if (batch % 2 == 1) reopen();
  }
  reopen();
  expect_matches(model);
  std::uint64_t n = 0;
  EXPECT_EQ(file_->verify(*tree_, n), Code::kOk);
  EXPECT_EQ(n, model.size());

  // Emptying the tag page by page leaves an empty root and the pages on the free list.
  std::uint64_t size_full = bytes_->size();
  for (const Entry& e : Model(model)) {
    bool removed = false;
    ASSERT_EQ(file_->erase(*tree_, e.first, e.second, removed), Code::kOk);
    ASSERT_TRUE(removed);
  }
  model.clear();
  expect_matches(model);
  reopen();
  expect_matches(model);
  // Filling it again takes pages from the free list rather than growing the file.
  for (int i = 0; i < 300; ++i) {
    Entry e{make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)};
    bool added = false;
    ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
    model.insert(e);
  }
  reopen();
  expect_matches(model);
  // size_full was taken after a reopen had flushed the full tree, and this size follows another
  // flush, so both count written pages. Equality means the 300 entries fitted into pages the
  // emptied tag gave up.
  EXPECT_EQ(bytes_->size(), size_full);
}

TEST_P(TreeTest, BulkBuildMatchesInsertsAndTakesFurtherChanges) {
  const Shape& s = GetParam();
  std::mt19937 rng(99);
  // The loop ends only if the shape can supply enough different entries. The tightest is dups8,
  // with 5 keys times 5000 records, or 25000, so a target above that would never be reached.
  Model model;
  while (model.size() < 20000) model.insert({make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)});
  xb::cdx::SortedEntries sorted;
  // Keys are laid end to end without separators, in parallel with recnos: with key_length 10,
  // entry 3 takes bytes 30 to 39. Walking the set supplies the strictly rising order that build
  // demands.
  for (const Entry& e : model) {
    sorted.keys.insert(sorted.keys.end(), e.first.begin(), e.first.end());
    sorted.recnos.push_back(e.second);
  }
  ASSERT_EQ(file_->build(*tree_, sorted), Code::kOk);
  expect_matches(model);
  reopen();
  expect_matches(model);
  expect_seeks(model, rng);
  for (int i = 0; i < 2000; ++i) {
    Entry e{make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)};
    bool added = false;
    ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
    model.insert(e);
    // Every second insert is paired with an erase of a random existing entry, so the bulk-built
    // pages see 2000 inserts and 1000 deletions.
    if (i % 2) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      bool removed = false;
      ASSERT_EQ(file_->erase(*tree_, it->first, it->second, removed), Code::kOk);
      ASSERT_TRUE(removed);
      model.erase(it);
    }
  }
  reopen();
  expect_matches(model);
  // A build replaces whatever the tag held.
  ASSERT_EQ(file_->build(*tree_, xb::cdx::SortedEntries{}), Code::kOk);
  expect_matches(Model{});
}

TEST_P(TreeTest, CursorFindsItsPlaceAfterChanges) {
  const Shape& s = GetParam();
  std::mt19937 rng(7);
  Model model;
  for (int i = 0; i < 3000; ++i) {
    // Record numbers 1 to 3000 here and 5000 to 6999 below never meet, so every entry is new even
    // where keys repeat.
    Entry e{make_key(rng, s), static_cast<std::uint32_t>(i + 1)};
    bool added = false;
    ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
    model.insert(e);
  }
  Cursor c;
  ASSERT_EQ(file_->first(*tree_, c), Code::kOk);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(file_->next(*tree_, c), Code::kOk);
  // Copied because the cursor is about to move, while the old position is still needed to work out
  // the answer.
  Entry here{c.key, c.recno};
  // Many changes around the position, including removing the entry under the cursor.
  for (int i = 0; i < 2000; ++i) {
    Entry e{make_key(rng, s), static_cast<std::uint32_t>(5000 + i)};
    bool added = false;
    ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
    model.insert(e);
  }
  bool removed = false;
  ASSERT_EQ(file_->erase(*tree_, here.first, here.second, removed), Code::kOk);
  model.erase(here);
  ASSERT_EQ(file_->next(*tree_, c), Code::kOk);
  // upper_bound works although the entry is gone: it gives the first one greater than the old
  // position. At least 2499 of the original entries lie beyond it, so it is never the end.
  auto it = model.upper_bound(here);
  ASSERT_TRUE(c.on_entry());
  EXPECT_EQ(Entry(c.key, c.recno), *it);
  ASSERT_EQ(file_->prev(*tree_, c), Code::kOk);
  ASSERT_TRUE(c.on_entry());
  // With the erased entry gone, one step back lands on the neighbour just before its old place,
  // not on the place itself.
  EXPECT_EQ(Entry(c.key, c.recno), *std::prev(it));
}

// Seeks of every kind (whole keys and prefixes, at or past a record, keys that are not there)
// against the model, each followed by a step on, and again after a change and after reopening.
TEST_P(TreeTest, SeeksOfEveryKindAgreeWithTheModel) {
  const Shape& s = GetParam();
  std::mt19937 rng(2024);
  Model model;
  while (model.size() < 12000) model.insert({make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)});
  for (const Entry& e : model) {
    bool added = false;
    ASSERT_EQ(file_->insert(*tree_, e.first, e.second, added), Code::kOk);
  }
  // Stays as it was at the start, so later rounds also seek the entry that has been erased; the
  // lambda takes its expected results from a fresh copy of the model instead.
  const std::vector<Entry> all(model.begin(), model.end());
  auto check_seeks = [&](int count) {
    const std::vector<Entry> now(model.begin(), model.end());
    for (int i = 0; i < count; ++i) {
      std::vector<std::uint8_t> target = rng() % 3 ? all[rng() % all.size()].first : make_key(rng, s);
      // One target in four is cut to a random length from 1 to the full key, which makes it a
      // prefix seek.
      target.resize(rng() % 4 ? target.size() : 1 + rng() % target.size());
      const std::uint32_t recno = rng() % 3 == 0 ? 0 : (rng() % 3 == 0 ? 0xFFFFFFFFu : all[rng() % all.size()].second);
      const bool after = rng() % 2 == 0;
      // A plain linear scan serves as the reference, so it shares no search logic with the tree.
      auto want = std::find_if(now.begin(), now.end(), [&](const Entry& e) {
        int c = std::memcmp(e.first.data(), target.data(), target.size());
        // The record number counts only for a whole key. For the target "AB" and the entry "ABC",
        // c stays 0 whatever the records are, so a prefix seek finds the first match, or with
        // "after" the first entry past all matches.
        if (c == 0 && target.size() == e.first.size()) c = e.second < recno ? -1 : (e.second > recno ? 1 : 0);
        return after ? c > 0 : c >= 0;
      });
      Cursor c;
      ASSERT_EQ(file_->seek(*tree_, target, recno, after, c), Code::kOk);
      ASSERT_EQ(c.on_entry(), want != now.end()) << "seek " << i;
      if (want != now.end()) {
        ASSERT_EQ(Entry(c.key, c.recno), *want) << "seek " << i;
        // The path it found holds: steps from there go on in order.
        auto next = std::next(want);
        ASSERT_EQ(file_->next(*tree_, c), Code::kOk);
        ASSERT_EQ(c.on_entry(), next != now.end());
        if (next != now.end()) {
          ASSERT_EQ(Entry(c.key, c.recno), *next);
        }
      }
    }
  };
  check_seeks(300);
  const Entry gone = all[all.size() / 2];
  bool removed = false;
  ASSERT_EQ(file_->erase(*tree_, gone.first, gone.second, removed), Code::kOk);
  model.erase(gone);
  check_seeks(200);
  reopen();
  check_seeks(200);
}

// Entries given to insert_later wait and are filed together, in key order, before anything
// reads or changes the tree: batches of random, rising and falling keys with repeats (of
// entries already there and within the batch), each followed by a different first reader.
TEST_P(TreeTest, LaterInsertsAreFiledBeforeEveryReadAndChange) {
  const Shape& s = GetParam();
  std::mt19937 rng(4321);
  // on_file is the model as of the last flush, kept so the rollback case knows what must come
  // back.
  Model model, on_file;
  Cursor standing;  // a cursor that stands on an entry while a batch waits
  for (int batch = 0; batch < 12; ++batch) {
    std::vector<Entry> adds;
    for (int i = 0; i < 900; ++i) adds.push_back({make_key(rng, s), 1 + static_cast<std::uint32_t>(rng() % s.max_recno)});
    if (batch % 4 == 1) std::sort(adds.begin(), adds.end());  // rising: every entry a new greatest
    if (batch % 4 == 2) std::sort(adds.rbegin(), adds.rend());
    if (!model.empty())
      for (int i = 0; i < 30; ++i) adds.push_back(*std::next(model.begin(), static_cast<long>(rng() % model.size())));
    // The index is drawn from the growing list, so an entry can be repeated more than once.
    for (int i = 0; i < 30; ++i) adds.push_back(adds[rng() % adds.size()]);
    for (const Entry& e : adds) {
      ASSERT_EQ(file_->insert_later(*tree_, e.first, e.second), Code::kOk);
      model.insert(e);
    }
    // Waiting entries already count as a change, before any of them is filed.
    EXPECT_TRUE(file_->changed());
    // Twelve batches run each case twice. As the key order cycles by four, a case meets a
    // different order the second time.
    switch (batch % 6) {
      case 0: {  // a cursor placed before the batch steps on through the filed entries
        // In batch 0 the cursor has not been placed yet, so this case does its work only in batch
        // 6.
        if (!standing.on_entry()) break;
        Entry was{standing.key, standing.recno};
        ASSERT_EQ(file_->next(*tree_, standing), Code::kOk);
        auto it = model.upper_bound(was);
        ASSERT_EQ(standing.on_entry(), it != model.end());
        if (it != model.end()) {
          EXPECT_EQ(Entry(standing.key, standing.recno), *it);
        }
        break;
      }
      case 1: {  // an erase of an entry of the batch
        bool removed = false;
        // The first 900 entries are the generated ones; the repeats were appended after any
        // sorting.
        const Entry& e = adds[rng() % 900];
        ASSERT_EQ(file_->erase(*tree_, e.first, e.second, removed), Code::kOk);
        EXPECT_TRUE(removed);
        model.erase(e);
        break;
      }
      case 2: {  // an insert of an entry of the batch finds it there
        // Starts as true so that the false expected below must come from the call.
        bool added = true;
        ASSERT_EQ(file_->insert(*tree_, adds[0].first, adds[0].second, added), Code::kOk);
        EXPECT_FALSE(added);
        break;
      }
      case 3: expect_seeks(model, rng); break;
      case 4:  // filed by the flush
        reopen();
        on_file = model;
        break;
      default:  // a rollback: what waited goes with the changes not written (after case 4)
        // The batch before this one ended in a flush, so only the present batch is unwritten and
        // the model falls back exactly to on_file.
        file_->discard();
        EXPECT_FALSE(file_->changed());
        ASSERT_EQ(file_->refresh(), Code::kOk);
        model = on_file;
        break;
    }
    expect_matches(model);
    // Places the cursor again for the next batch, up to 100 entries in. This is also needed
    // because reopen and discard replace the state it was placed in.
    ASSERT_EQ(file_->first(*tree_, standing), Code::kOk);
    for (int i = 0; i < 100 && standing.on_entry(); ++i) ASSERT_EQ(file_->next(*tree_, standing), Code::kOk);
  }
  reopen();
  expect_matches(model);
  std::uint64_t n = 0;
  EXPECT_EQ(file_->verify(*tree_, n), Code::kOk);
  EXPECT_EQ(n, model.size());
}

// The shape names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, TreeTest, ::testing::ValuesIn(kShapes), [](const auto& p) { return p.param.name; });

TEST(TreeBuild, RejectsUnsortedEntries) {
  std::unique_ptr<CdxFile> f;
  ASSERT_EQ(CdxFile::create(std::make_unique<xb::MemoryIndexFile>(), f), Code::kOk);
  xb::cdx::TagHeader h;
  h.key_length = 2;
  h.key_expr = "K";
  Tree* t = nullptr;
  ASSERT_EQ(f->add_tag("T", h, ' ', t), Code::kOk);
  xb::cdx::SortedEntries e;
  // With key_length 2 these four bytes are the keys "bb" and "aa", in falling order.
  e.keys = {'b', 'b', 'a', 'a'};
  e.recnos = {1, 2};
  EXPECT_EQ(f->build(*t, e), Code::kBadArgument);
  e.keys = {'a', 'a', 'a', 'a'};
  e.recnos = {2, 2};  // the same entry twice
  EXPECT_EQ(f->build(*t, e), Code::kBadArgument);
  e.recnos = {1, 0};  // record 0 does not exist
  EXPECT_EQ(f->build(*t, e), Code::kBadArgument);
}

TEST(TreeTags, AddRemoveAndNames) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  std::unique_ptr<CdxFile> f;
  ASSERT_EQ(CdxFile::create(std::make_unique<xb::SharedMemoryIndexFile>(bytes), f), Code::kOk);
  xb::cdx::TagHeader h;
  h.key_length = 4;
  h.key_expr = "K";
  Tree* t = nullptr;
  // Added out of order and in mixed case on purpose: the list checked below is upper case and
  // sorted by name.
  for (const char* name : {"zeta", "Alpha", "MID_1"}) ASSERT_EQ(f->add_tag(name, h, ' ', t), Code::kOk);
  EXPECT_EQ(f->add_tag("ALPHA", h, ' ', t), Code::kDuplicateTag);
  // Refused are an empty name, a leading digit, eleven characters, a hyphen and a blank. MID_1
  // above shows that an underscore and a later digit are accepted.
  for (const char* bad : {"", "1ABC", "TOOLONGNAME", "A-B", "A B"})
    EXPECT_EQ(f->add_tag(bad, h, ' ', t), Code::kBadArgument) << bad;
  // One more than the 240 bytes the long240 shape uses successfully.
  h.key_length = 241;
  EXPECT_EQ(f->add_tag("BIG", h, ' ', t), Code::kKeyTooLong);
  ASSERT_EQ(f->tags().size(), 3u);
  EXPECT_EQ(f->tags()[0].name, "ALPHA");
  EXPECT_EQ(f->tags()[1].name, "MID_1");
  EXPECT_EQ(f->tags()[2].name, "ZETA");
  // Removal ignores case as well, and the second attempt must report that the tag is gone.
  ASSERT_EQ(f->remove_tag("mid_1"), Code::kOk);
  EXPECT_EQ(f->remove_tag("mid_1"), Code::kNoTag);
  ASSERT_EQ(f->flush(), Code::kOk);
  f.reset();
  ASSERT_EQ(CdxFile::open(std::make_unique<xb::SharedMemoryIndexFile>(bytes), "X", false, f), Code::kOk);
  ASSERT_EQ(f->tags().size(), 2u);
  EXPECT_EQ(f->tags()[0].name, "ALPHA");
  EXPECT_EQ(f->tags()[1].name, "ZETA");
}

}  // namespace
}  // namespace tessel::test
