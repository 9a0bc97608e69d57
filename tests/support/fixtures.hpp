// The shared fixture tables live outside the repository (TESSEL_FIXTURES names their folder when
// the build is configured). A clone without them skips every test that reads them, with a note
// naming the missing folder; with TESSEL_REQUIRE_FIXTURES=1 in the environment (CI sets it) each
// such test fails instead, so that a run that should have read them cannot pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tessel::test {

// "" when the fixtures folder, or the folder `sub` below it ("oracle"), is there; otherwise a
// note naming the folder that is missing and how to give it.
std::string missing_fixtures(const std::filesystem::path& sub = {});
// TESSEL_REQUIRE_FIXTURES=1: a missing fixtures folder fails the test.
bool fixtures_required();

// The oracle files (oracle/*.json below the fixtures) in name order; none when that folder is
// missing.
std::vector<std::filesystem::path> oracle_files();

// Copies a fixture table with its memo and index files (every fixture file of that stem, its
// extension in whatever case) into `dir`, writable; returns the copied table's path.
std::filesystem::path copy_fixture_table(const ScratchDir& dir, const std::string& table);
// Copies fixture files (by name, e.g. "EXAMPLE.DBF") into a scratch folder; the originals stay
// untouched (the copies are made writable).
void copy_fixtures(const ScratchDir& dir, const std::vector<std::string>& names);

// The parameters of a suite over the fixtures: `names`, or, when the fixtures are missing and
// there are none, one placeholder whose test then skips or fails with the note (a suite with no
// parameters at all would fail without saying why).
inline constexpr const char* kFixturesMissing = "FixturesMissing";
std::vector<std::string> fixture_params(std::vector<std::string> names, const std::filesystem::path& sub = {});

}  // namespace tessel::test

// At the start of a test (or of SetUp) that reads the fixtures: skips it, or fails it under
// TESSEL_REQUIRE_FIXTURES=1, when their folder (or the folder named, "oracle") is missing.
#define TESSEL_NEED_FIXTURES(...)                                                      \
  do {                                                                                 \
    const std::string tessel_missing_ = ::tessel::test::missing_fixtures(__VA_ARGS__); \
    if (!tessel_missing_.empty()) {                                                    \
      if (::tessel::test::fixtures_required()) FAIL() << tessel_missing_;              \
      GTEST_SKIP() << tessel_missing_;                                                 \
    }                                                                                  \
  } while (0)
