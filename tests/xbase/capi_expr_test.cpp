// Expressions through the C interface: their types, their truth on each record of a fixture
// table against the values the records hold, and the codes for what cannot be evaluated.
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "support/xbase_support.hpp"
#include "xbase/capi/capi.hpp"

namespace tessel::xb {
namespace {

TEST(CapiExpressions, TypesTruthAndCodes) {
  tessel::test::ScratchDir dir;
  // EXAMPLE: F_NAME C17, L_NAME C17, GRADE N5.2, STUDENT_ID N6, BIRTHDT D8, WILL_PASS L1, NOTES M10.
  for (const char* f : {"EXAMPLE.DBF", "EXAMPLE.FPT", "EXAMPLE.CDX"})
    test::write_file(dir / f, test::read_file(tessel::test::fixtures_dir() / f));
  TesselEngine e = capi::code4initP();
  TesselTable t = capi::d4open(e, (dir / "EXAMPLE.DBF").string().c_str());
  ASSERT_NE(t, 0u) << capi::code4errorCode(e, -5);

  const struct {
    const char* expression;
    int32_t type;
  } types[] = {{"F_NAME", 'C'},
               {"GRADE * 2", 'N'},
               {"BIRTHDT", 'D'},
               {"WILL_PASS .AND. GRADE > 1", 'L'},
               {"UPPER(L_NAME) + DTOS(BIRTHDT)", 'C'},
               {"GRADE +", TESSEL_XB_E_EXPRESSION},
               {"NOSUCH = 1", TESSEL_XB_E_EXPRESSION},
               {"F_NAME + GRADE", TESSEL_XB_E_EXPRESSION},
               {"NOTES = 'x'", TESSEL_XB_E_EXPRESSION}};
  for (const auto& c : types) {
    EXPECT_EQ(capi::d4exprType(t, c.expression), c.type) << c.expression;
    EXPECT_EQ(capi::code4errorCode(e, -5), c.type < 0 ? c.type : 0) << c.expression;
  }

  // Each record: the expression's truth against what the fields hold, the same expression
  // (kept compiled) and another one alternating.
  const TesselField grade = capi::d4field(t, "GRADE");
  const TesselField pass = capi::d4field(t, "WILL_PASS");
  int records = 0;
  for (int32_t c = capi::d4top(t); c == 0; c = capi::d4skip(t, 1), ++records) {
    double g = 0;
    ASSERT_EQ(capi::f4double2(grade, &g), 0);
    EXPECT_EQ(capi::d4exprTrue(t, "GRADE > 80"), g > 80 ? 1 : 0) << capi::d4recNo(t);
    EXPECT_EQ(capi::d4exprTrue(t, "WILL_PASS"), capi::f4true(pass)) << capi::d4recNo(t);
    const std::string recno = "RECNO() = " + std::to_string(capi::d4recNo(t));
    EXPECT_EQ(capi::d4exprTrue(t, recno.c_str()), 1) << recno;
    EXPECT_EQ(capi::d4exprTrue(t, ".NOT. GRADE > 80"), g > 80 ? 0 : 1);
  }
  EXPECT_EQ(records, 4);
  EXPECT_EQ(capi::d4exprTrue(t, "F_NAME"), TESSEL_XB_E_EXPRESSION) << "not logical";
  EXPECT_EQ(capi::d4exprTrue(t, "GRADE >"), TESSEL_XB_E_EXPRESSION);
  EXPECT_EQ(capi::d4exprTrue(t, "GRADE > 1"), TESSEL_XB_E_STATE) << "at end of file";
  EXPECT_EQ(capi::d4exprTrue(0, "GRADE > 1"), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::d4exprType(0, "GRADE"), TESSEL_XB_E_HANDLE);

  // A closed table's handle no longer reaches the kept expression.
  EXPECT_EQ(capi::d4close(t), 0);
  EXPECT_EQ(capi::d4exprTrue(t, "GRADE > 80"), TESSEL_XB_E_HANDLE);
  EXPECT_EQ(capi::code4initUndoP(e), 0);
}

}  // namespace
}  // namespace tessel::xb
