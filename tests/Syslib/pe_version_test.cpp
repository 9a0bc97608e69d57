// The PE version-resource reader on images built in memory: good files of both word sizes and
// several languages, one damaged field at a time, and every truncation and byte flip of a good
// image.
#include <gtest/gtest.h>

#include <optional>

#include "Syslib/pe_version.hpp"
#include "pe_image_support.hpp"

namespace tessel::syslib {
namespace {

using test::build_pe;
using test::PeImage;
using test::PeImagePlan;
using test::PeVersionEntry;

std::optional<std::string> version_of(const std::vector<uint8_t>& bytes) {
  const auto v = pe_file_version(std::span<const uint8_t>(bytes));
  if (!v) return std::nullopt;
  return version_text(*v);
}

TEST(PeVersion, ReadsTheFixedFileVersion) {
  EXPECT_EQ(version_of(build_pe().bytes), "4.1.1.3");
  PeImagePlan wide;
  wide.pe32_plus = true;
  wide.languages = {{0x409, 0x000A0014, 0x001E0028}};
  EXPECT_EQ(version_of(build_pe(wide).bytes), "10.20.30.40");
  PeImagePlan max;
  max.languages = {{0, 0xFFFFFFFF, 0x00000000}};
  EXPECT_EQ(version_of(build_pe(max).bytes), "65535.65535.0.0");
}

TEST(PeVersion, ToleratesWhatOtherWritersLeave) {
  PeImagePlan named;
  named.named_root_entry = true;  // named types come before the numbered ones and are skipped
  EXPECT_EQ(version_of(build_pe(named).bytes), "4.1.1.3");

  PeImagePlan longer;
  longer.extra_value_bytes = 8;  // a fixed part longer than the 52 bytes we read
  EXPECT_EQ(version_of(build_pe(longer).bytes), "4.1.1.3");

  PeImage img = build_pe();
  img.set16("block_length", 0xFFFF);  // a block length beyond the resource is cut to the resource
  EXPECT_EQ(version_of(img.bytes), "4.1.1.3");

  img = build_pe();
  img.set32("sec_vsize", 0);  // no virtual size: the raw size spans the section
  EXPECT_EQ(version_of(img.bytes), "4.1.1.3");
}

TEST(PeVersion, ChoosesNeutralThenUsEnglishThenTheFirstLanguage) {
  struct Case {
    std::vector<PeVersionEntry> languages;
    const char* expected;
  } cases[] = {
      {{{0x407, 0x00010000, 0}, {0x409, 0x00020000, 0}}, "2.0.0.0"},
      {{{0x407, 0x00010000, 0}, {0x409, 0x00020000, 0}, {0, 0x00030000, 0}}, "3.0.0.0"},
      {{{0x407, 0x00010000, 0}, {0x40C, 0x00020000, 0}}, "1.0.0.0"},
  };
  for (const Case& c : cases) {
    PeImagePlan plan;
    plan.languages = c.languages;
    EXPECT_EQ(version_of(build_pe(plan).bytes), c.expected) << c.expected;
  }
}

// One field damaged at a time; each must give "no version", never a wrong one or a crash.
TEST(PeVersion, DamagedFieldsGiveNoVersion) {
  struct Case {
    const char* field;
    int width;  // 16 or 32
    uint32_t value;
    const char* fault;
  } cases[] = {
      {"mz", 16, 0x5A4E, "not an MZ file"},
      {"e_lfanew", 32, 0xFFFFFFF0, "PE header past the end of the file"},
      {"e_lfanew", 32, 0x3E, "PE header overlapping the DOS header, no signature"},
      {"pe_signature", 16, 0x454E, "NE, not PE"},
      {"magic", 16, 0x107, "unknown optional-header kind"},
      {"optional_size", 16, 96, "optional header too short to hold the resource directory"},
      {"dir_count", 32, 2, "no resource directory among the data directories"},
      {"res_rva", 32, 0, "no resources"},
      {"res_rva", 32, 0x9000, "resources in no section"},
      {"section_count", 16, 0xFFFF, "section table past the end of the file"},
      {"section_count", 16, 0, "no sections"},
      {"sec_raw_ptr", 32, 0xFFFFF000, "section data past the end of the file"},
      {"sec_raw_size", 32, 0x20, "section cut short before the version block"},
      {"sec_vsize", 32, 0x10, "section's virtual size ends inside the root directory"},
      {"root_ids", 16, 0xFFFF, "root entries past the end of the section"},
      {"type_id", 32, 3, "no version-information type"},
      {"type_target", 32, 0x00000018, "type points at data, not a directory"},
      {"type_target", 32, 0xFFFFFFF0, "type directory past the end"},
      {"type_target", 32, 0x80000000, "type directory is the root again"},
      {"name_id", 32, 2, "no resource named 1"},
      {"name_target", 32, 0x80000018, "language level loops back to the type level"},
      {"lang_target", 32, 0x80000000, "language entry is a directory"},
      {"lang_target", 32, 0x7FFFFFF0, "data entry past the end"},
      {"data_rva", 32, 0xFFFFFFF0, "version data in no section"},
      {"data_rva", 32, 0x10, "version data in the headers, outside every section"},
      {"data_size", 32, 10, "version data shorter than its fixed part"},
      {"data_size", 32, 0x7FFFFFFF, "version data longer than its section"},
      {"block_length", 16, 50, "block too short to hold the fixed part"},
      {"value_length", 16, 0, "no fixed part"},
      {"value_length", 16, 51, "fixed part shorter than 52 bytes"},
      {"key", 16, 'X', "not a version-information block"},
      {"signature", 32, 0, "fixed part without its signature"},
  };
  for (const Case& c : cases) {
    PeImage img = build_pe();
    if (c.width == 16)
      img.set16(c.field, static_cast<uint16_t>(c.value));
    else
      img.set32(c.field, c.value);
    EXPECT_EQ(version_of(img.bytes), std::nullopt) << c.field << ": " << c.fault;
  }
}

TEST(PeVersion, EveryTruncationIsRejectedUntilTheBlockIsWhole) {
  const PeImage img = build_pe();
  const size_t needed = img.field.at("signature") + 52;
  for (size_t n = 0; n <= img.bytes.size(); ++n) {
    std::vector<uint8_t> cut(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // The section's raw size still claims the full section, so a file cut inside it is read
    // only as far as it goes.
    EXPECT_EQ(version_of(cut).has_value(), n >= needed) << "cut at " << n;
  }
}

TEST(PeVersion, SurvivesEveryByteFlipped) {
  PeImagePlan plan;
  plan.languages = {{0x407, 0x00010000, 0}, {0x409, 0x00040001, 0x00010003}};
  const PeImage img = build_pe(plan);
  for (size_t i = 0; i < img.bytes.size(); ++i) {
    for (uint8_t x : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> b = img.bytes;
      b[i] ^= x;
      (void)version_of(b);  // any answer will do; the sanitizers check the reading
    }
  }
}

TEST(PeVersion, NotPeFilesGiveNoVersion) {
  const std::string text = "Just a text file, nothing to see here.\r\n";
  EXPECT_EQ(version_of({text.begin(), text.end()}), std::nullopt);
  EXPECT_EQ(version_of({}), std::nullopt);
  EXPECT_EQ(version_of({'M', 'Z'}), std::nullopt);
}

TEST(PeVersion, VersionTextHasNoLeadingZeros) {
  EXPECT_EQ(version_text(FileVersion::from_words(0x00040001, 0x00010003)), "4.1.1.3");
  EXPECT_EQ(version_text(FileVersion::from_words(0x0000000A, 0x01000000)), "0.10.256.0");
}

}  // namespace
}  // namespace tessel::syslib
