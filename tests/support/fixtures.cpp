// The shared fixtures' folder and what a test does without it (see fixtures.hpp).
#include "support/fixtures.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tessel::test {

// Finds the shared fixtures, reports when they are missing and copies them into scratch folders
// where tests may write. The other functions lean on missing_fixtures, whose empty result means
// that the folder is there; its error_code overloads turn a failed lookup into "missing" instead
// of an exception. The copying functions do no such check, so a test has to make it before calling
// them.
std::string missing_fixtures(const std::filesystem::path& sub) {
  const std::filesystem::path root = fixtures_dir();
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec))
    return "the shared fixtures folder " + root.string() +
           " is missing (configure with -DTESSEL_FIXTURES=<folder> to name it)";
  if (!sub.empty() && !std::filesystem::is_directory(root / sub, ec))
    return "the fixtures folder " + (root / sub).string() + " is missing";
  return "";
}

bool fixtures_required() {
  const char* v = std::getenv("TESSEL_REQUIRE_FIXTURES");
  // Only the exact value "1" counts; unset, empty or "true" leaves the fixtures optional.
  return v && std::strcmp(v, "1") == 0;
}

std::vector<std::filesystem::path> oracle_files() {
  std::vector<std::filesystem::path> out;
  // Checked first because directory_iterator throws on a folder that does not exist.
  if (!missing_fixtures("oracle").empty()) return out;
  for (const auto& e : std::filesystem::directory_iterator(fixtures_dir() / "oracle"))
    if (e.path().extension() == ".json") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::filesystem::path copy_fixture_table(const ScratchDir& dir, const std::string& table) {
  namespace fs = std::filesystem;
  fs::path dbf;
  for (const auto& entry : fs::directory_iterator(fixtures_dir())) {
    const fs::path& from = entry.path();
    if (from.stem().string() != table) continue;
    std::string ext = from.extension().string();
    // Throws if the target already exists, unlike copy_fixtures, which overwrites.
    fs::copy_file(from, dir.path() / from.filename());
    fs::permissions(dir.path() / from.filename(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
    // Upper-cases only the local copy of the extension, so "people.dbf" is recognised as the table
    // while the copied file keeps its own spelling.
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (ext == ".DBF") dbf = dir.path() / from.filename();
  }
  EXPECT_FALSE(dbf.empty()) << "no fixture " << table;
  return dbf;
}

void copy_fixtures(const ScratchDir& dir, const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  for (const auto& n : names) {
    fs::copy_file(fixtures_dir() / n, dir / n, fs::copy_options::overwrite_existing);
    fs::permissions(dir / n, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
}

std::vector<std::string> fixture_params(std::vector<std::string> names, const std::filesystem::path& sub) {
  // An empty list stays empty when the folder is there, so a suite that found no files is not
  // passed off as one without fixtures.
  if (names.empty() && !missing_fixtures(sub).empty()) names.push_back(kFixturesMissing);
  return names;
}

}  // namespace tessel::test
