/*
 * Finds the foreign tables and their oracle files on disk, and prepares both for comparison. The
 * suite lists tables with all_tables, checks the set-up with fixtures_present, and works on copies
 * from copy_table, so the fixtures stay as they are. Oracle texts return to raw bytes through
 * oracle_bytes, which uses unhex for its hex form.
 */
#include "foreign_support.hpp"

#include "support/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tessel::xb::foreign {

fs::path tables_dir() { return tessel::test::fixtures_dir().parent_path() / "foreign"; }
fs::path oracles_dir() { return TESSEL_FOREIGN_ORACLES; }

std::vector<std::string> all_tables() {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root = tables_dir();
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), root);
    if (rel.begin() != rel.end() && *rel.begin() == "oracle") {
      // Must come before the loop's increment, which would otherwise descend into the folder.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (it->is_regular_file() && ext == ".dbf") out.push_back(rel.generic_string());
  }
  // Directory order is unspecified; the notes' test runs a binary search on this list.
  std::sort(out.begin(), out.end());
  return out;
}

// Writes to why only on failure, so a caller's preset message survives success.
bool fixtures_present(std::string* why) {
  std::string missing = tessel::test::missing_fixtures("../foreign");
  std::error_code ec;
  if (missing.empty() && !fs::is_directory(oracles_dir(), ec))
    missing = "the unpacked oracles of the foreign fixtures (" + oracles_dir().string() + ") are missing";
  if (missing.empty()) return true;
  *why = missing;
  return false;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool same_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Only the last dot counts: "a.b.dbf" gives "a.b", and a name without a dot comes back whole.
std::string stem_of(const std::string& name) { return name.substr(0, name.rfind('.')); }

std::string copy_table(const fs::path& dir, const fs::path& dbf) {
  const std::string stem = stem_of(dbf.filename().string());
  for (const auto& e : fs::directory_iterator(dbf.parent_path())) {
    const std::string n = e.path().filename().string();
    // Ignoring case lets "people.dbf" bring along "PEOPLE.FPT".
    if (!e.is_regular_file() || !same_nocase(stem_of(n), stem)) continue;
    std::ofstream out(dir / n, std::ios::binary);
    out << read_all(e.path());
  }
  return (dir / dbf.filename()).string();
}

std::vector<uint8_t> unhex(const std::string& h) {
  std::vector<uint8_t> out;
  // Takes digits in pairs, so "01FF" gives 0x01, 0xFF; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string oracle_bytes(const nlohmann::json& v) {
  if (v.is_object()) {
    const auto b = unhex(v.at("hex").get<std::string>());
    return std::string(b.begin(), b.end());
  }
  const std::string s = v.get<std::string>();
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || i + 1 >= s.size()) {
      out += static_cast<char>(c);
    } else {
      const unsigned char d = static_cast<unsigned char>(s[++i]);
      // Joins a two-byte UTF-8 sequence into one byte: C3 A1 gives (3 << 6) | 0x21 = 0xE1. This
      // holds only for code points up to 0xFF, which ISO-8859-1 guarantees.
      out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
    }
  }
  return out;
}

}  // namespace tessel::xb::foreign
