// SPDX-License-Identifier: MIT
#include "reference.h"

#include <sstream>

#include "reference_pages.h"  // generated from man/*.scd: kPageVox, kPageScore, ...

namespace voxtool {

std::vector<std::string> referencetopics() { return {"vox", "score", "bank", "blocks"}; }

std::string reference(const std::string& topic) {
  const char* page = topic == "score" ? kPageScore : topic == "bank" ? kPageBank : topic == "blocks" ? kPageBlocks : kPageVox;
  return plaintext(page);
}

namespace {

// A line without the inline marks: *bold*, _underline_ (at word starts and
// ends only, as the source format reads them) and backslash escapes.
std::string unmark(const std::string& line) {
  std::string out;
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      out += line[++i];
      continue;
    }
    const bool atstart = i == 0 || !word(line[i - 1]);
    const bool atend = i + 1 == line.size() || !word(line[i + 1]);
    if ((c == '*' || c == '_') && (atstart || atend)) continue;
    out += c;
  }
  return out;
}

}  // namespace

std::string plaintext(const std::string& source) {
  std::istringstream in(source);
  std::string line, out;
  bool literal = false;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {  // the title line, "vox-score(5)"
      header = false;
      continue;
    }
    if (line.rfind("```", 0) == 0) {
      literal = !literal;
      continue;
    }
    if (literal) {
      out += "    " + line + "\n";
      continue;
    }
    if (!line.empty() && line[0] == ';') continue;  // a comment of the source
    size_t tabs = 0;
    while (tabs < line.size() && line[tabs] == '\t') ++tabs;
    const std::string rest = line.substr(tabs);
    if (rest.rfind("# ", 0) == 0) {
      out += rest.substr(2) + "\n";
      continue;
    }
    if (rest.rfind("## ", 0) == 0) {
      out += "  " + rest.substr(3) + "\n";
      continue;
    }
    out += std::string(4 * (tabs + 1), ' ').substr(rest.empty() ? 4 * (tabs + 1) : 0) + unmark(rest) + "\n";
  }
  return out;
}

}  // namespace voxtool
