// The index attached to real tables: a fixture's production index driven through the table's
// hooks, tag-order moves of the table, and a production index made for a new table.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/test_support.hpp"
#include "support/test_table.hpp"
#include "xbase/dbf/dbf_header.hpp"
#include "xbase/engine/instance.hpp"
#include "xbase/index/index_table.hpp"

namespace tessel::test {
namespace {

using xb::Code;
using xb::Table;
using xb::TableIndex;

std::unique_ptr<Table> open_student(xb::MemEnv& env, xb::Settings& settings) {
  env.set_file("STUDENT.DBF", read_bytes(fixtures_dir() / "STUDENT.DBF"));
  env.set_file("student.cdx", read_bytes(fixtures_dir() / "STUDENT.CDX"));
  xb::TableOptions opt;
  opt.settings = &settings;
  std::unique_ptr<Table> t;
  EXPECT_TRUE(Table::open(env, "STUDENT.DBF", opt, &t).ok());
  return t;
}

int field(Table& t, const char* name) { return t.layout().find(name); }

std::string text(Table& t, const char* name) {
  std::string s;
  EXPECT_TRUE(t.text(field(t, name), s).ok());
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Last names in the selected tag's order, by moving the table.
std::vector<std::string> walk_names(TableIndex& ix, Table& t) {
  std::vector<std::string> out;
  xb::Status s = ix.top();
  while (s.ok()) {
    if (out.size() > 100) break;  // a walk that does not end is a failure, not a hang
    out.push_back(text(t, "L_NAME"));
    s = ix.skip(1);
  }
  EXPECT_TRUE(s.is(Code::kEof));
  EXPECT_TRUE(t.eof());
  return out;
}

TEST(TableIndex, FixtureProductionIndexFollowsTheTable) {
  TESSEL_NEED_FIXTURES();
  xb::MemEnv env;
  xb::Settings settings;
  auto t = open_student(env, settings);
  ASSERT_TRUE(t);
  ASSERT_TRUE(TableIndex::open_production(*t).ok());  // found as student.cdx
  TableIndex* ix = TableIndex::of(*t);
  ASSERT_NE(ix, nullptr);
  EXPECT_TRUE(ix->skip(1).is(Code::kNotFound));  // no tag selected yet
  ASSERT_TRUE(ix->select(ix->tag("stu_name")).ok());
  std::vector<std::string> names = walk_names(*ix, *t);
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names.front(), "Calvert");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  EXPECT_TRUE(ix->seek("Mil").ok());
  EXPECT_EQ(t->recno(), 5u);
  EXPECT_TRUE(ix->seek("Mz").is(Code::kAfter));
  EXPECT_TRUE(ix->seek("Zz").is(Code::kEof));
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(ix->skip(-1).ok());  // back from the end: the last name
  EXPECT_EQ(text(*t, "L_NAME"), names.back());
  ASSERT_TRUE(ix->top().ok());
  EXPECT_TRUE(ix->skip(-1).is(Code::kBof));
  EXPECT_EQ(text(*t, "L_NAME"), "Calvert");

  // A changed record moves in the tag when it is written back.
  ASSERT_TRUE(t->go(5).ok());
  ASSERT_TRUE(t->assign_text(field(*t, "L_NAME"), "Aaron").ok());
  ASSERT_TRUE(ix->top().ok());
  EXPECT_EQ(t->recno(), 5u);
  // An appended record joins every tag.
  ASSERT_TRUE(t->append_start(false).ok());
  ASSERT_TRUE(t->assign_text(field(*t, "L_NAME"), "Zimmer").ok());
  ASSERT_TRUE(t->assign_text(field(*t, "ID"), "999999").ok());
  ASSERT_TRUE(t->append().ok());
  ASSERT_TRUE(ix->bottom().ok());
  EXPECT_EQ(t->recno(), 19u);
  ASSERT_TRUE(ix->select(ix->tag("STU_ID")).ok());
  ASSERT_TRUE(ix->seek_double(999999).ok());
  EXPECT_EQ(t->recno(), 19u);
  // Deleting and packing renumbers; the tags are rebuilt.
  ASSERT_TRUE(t->go(1).ok());
  ASSERT_TRUE(t->set_deleted(true).ok());
  ASSERT_TRUE(t->pack().ok());
  ASSERT_TRUE(ix->select(ix->tag("STU_NAME")).ok());
  EXPECT_EQ(walk_names(*ix, *t).size(), 18u);
  std::vector<xb::IndexFinding> findings;
  ASSERT_EQ(t->flush(true).ok(), true);
  // What is on disk agrees with the table.
  std::vector<std::uint8_t> dbf, cdx;
  ASSERT_TRUE(env.get_file("STUDENT.DBF", &dbf));
  ASSERT_TRUE(env.get_file("student.cdx", &cdx));
  auto dir = ScratchDir();
  write_bytes(dir / "S.DBF", dbf);
  TestTable copy = read_dbf(dir / "S.DBF");
  std::unique_ptr<xb::CdxIndex> reread;
  ASSERT_EQ(xb::CdxIndex::open(std::make_unique<xb::MemoryIndexFile>(cdx), "STUDENT", copy.layout, true, reread),
            xb::Code::kOk);
  ASSERT_EQ(reread->check(copy, findings), xb::Code::kOk);
  EXPECT_TRUE(findings.empty()) << findings.front().line();
}

TEST(TableIndex, ProductionIndexForANewTable) {
  xb::MemEnv env;
  xb::Settings settings;
  std::vector<xb::FieldDef> fields = {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}};
  xb::DbfLayout layout;
  ASSERT_TRUE(xb::layout_for_create(fields, xb::Compat{}, &layout).ok());
  xb::TableOptions opt;
  opt.settings = &settings;
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::create(env, "new.dbf", layout, false, opt, &t).ok());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(t->append_start(false).ok());
    ASSERT_TRUE(t->assign_text(0, "n" + std::to_string((i * 37) % 50)).ok());
    ASSERT_TRUE(t->assign_long(1, i % 7).ok());
    ASSERT_TRUE(t->append().ok());
  }
  std::vector<xb::TagDef> tags = {{"NAME", "UPPER(NAME)", "", false, false}, {"AGE", "AGE", "AGE > 2", false, true}};
  ASSERT_TRUE(TableIndex::create_production(*t, tags).ok());
  EXPECT_TRUE(t->layout().header.table_flags & xb::kTableHasIndex);
  std::string dummy;
  EXPECT_TRUE(env.resolve("NEW.CDX", &dummy));
  TableIndex* ix = TableIndex::of(*t);
  ASSERT_NE(ix, nullptr);
  ASSERT_TRUE(ix->select(ix->tag("AGE")).ok());
  int n = 0;
  for (xb::Status s = ix->top(); s.ok(); s = ix->skip(1)) ++n;
  EXPECT_EQ(n, 28);  // ages 3..6 of 0..6 over 50 records
  // A bad list fails with the index part's code and leaves the index in place.
  std::vector<xb::TagDef> bad = {{"X", "NOSUCH", "", false, false}};
  EXPECT_EQ(ix->add_tags(bad).code(), TESSEL_XB_E_EXPRESSION);
  std::vector<xb::TagDef> more = {{"NAME", "NAME", "", false, false}, {"U", "AGE", "", true, false}};
  ASSERT_TRUE(ix->add_tags(more).ok());
  ASSERT_TRUE(ix->select(ix->tag("U")).ok());
  n = 0;
  for (xb::Status s = ix->top(); s.ok(); s = ix->skip(1)) ++n;
  EXPECT_EQ(n, 7);
  // Zap empties the tags.
  ASSERT_TRUE(t->zap(1, 50).ok());
  EXPECT_TRUE(ix->top().is(Code::kEof));
}

}  // namespace
}  // namespace tessel::test
