/*
 * Folds letter case in UTF-8 text one character at a time. ASCII letters are lowered inline; any
 * other character is decoded with DecodeUtf8 and looked up by binary search, first in the
 * full-fold table and then in the simple one, and kept as it is when found in neither. Bytes that
 * do not decode are copied unchanged. ContainsFolded folds both texts and then compares bytes.
 */
#include "case_fold.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace {

struct SimpleFold {
  char32_t code;
  char32_t folded;
};

// Up to three characters: U+0390 folds to ΐ as three.
struct FullFold {
  char32_t code;
  // Unused trailing slots are 0, and AppendFolded skips them.
  char32_t folded[3];
};

// Made at build time from the Unicode data that the system ships, never typed by hand.
#include "case_folding_table.inc"

// rows must be sorted by code in ascending order, or lower_bound misses entries.
template <typename Row, std::size_t N>
const Row* Find(const Row (&rows)[N], char32_t code) {
  const Row* found = std::lower_bound(std::begin(rows), std::end(rows), code,
                                      [](const Row& row, char32_t wanted) { return row.code < wanted; });
  return found != std::end(rows) && found->code == code ? found : nullptr;
}

void AppendFolded(std::string& out, char32_t code) {
  // A full fold wins over a simple one, so one character may become two or three.
  if (const FullFold* full = Find(kFullFolds, code)) {
    for (const char32_t folded : full->folded) {
      if (folded != 0) AppendUtf8(out, folded);
    }
    return;
  }
  const SimpleFold* simple = Find(kSimpleFolds, code);
  AppendUtf8(out, simple != nullptr ? simple->folded : code);
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const char byte = utf8[at];
    if (static_cast<unsigned char>(byte) < 0x80) {
      folded += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
      ++at;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = DecodeUtf8(utf8, at, code);
    // A byte that starts no valid sequence is copied alone, so "A\xff" folds to "a\xff" and still
    // matches that text.
    if (length == 0) {
      folded += byte;
      ++at;
      continue;
    }
    AppendFolded(folded, code);
    at += length;
  }
  return folded;
}

bool ContainsFolded(std::string_view text, std::string_view part) {
  return FoldCase(text).find(FoldCase(part)) != std::string::npos;
}
