// Letter case set aside as a person types a name: every script, the letters that fold to two, and bytes
// that are no UTF-8.
#include <gtest/gtest.h>

#include "case_fold.h"

namespace {

struct FoldRow {
  const char* name;
  const char* typed;
  const char* held;
  bool same;
};

class CaseFold : public testing::TestWithParam<FoldRow> {};

TEST_P(CaseFold, ComparesAsAPersonReads) {
  EXPECT_EQ(FoldCase(GetParam().typed) == FoldCase(GetParam().held), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseFold,
    testing::Values(FoldRow{"Ascii", "ANNA@Example.COM", "anna@example.com", true},
                    FoldRow{"Umlauts", "J\u00dcRGEN M\u00dcLLER", "J\u00fcrgen M\u00fcller", true},
                    FoldRow{"SharpSFoldsToTwo", "STRASSE", "Stra\u00dfe", true},
                    FoldRow{"CapitalSharpS", "STRA\u1e9eE", "stra\u00dfe", true},
                    FoldRow{"GreekFinalSigma", "\u039f\u0394\u03a5\u03a3\u03a3\u0395\u03a5\u03a3",
                            "\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03c5\u03c2", true},
                    FoldRow{"Cyrillic", "\u0418\u0412\u0410\u041d", "\u0438\u0432\u0430\u043d", true},
                    FoldRow{"Armenian", "\u0531\u0546\u0531", "\u0561\u0576\u0561", true},
                    FoldRow{"Deseret", "\U00010400", "\U00010428", true},
                    FoldRow{"LigatureFoldsToLetters", "\ufb01le", "FILE", true},
                    FoldRow{"AccentsStay", "Muller", "M\u00fcller", false},
                    FoldRow{"DotlessIIsNoI", "\u0131", "i", false}, FoldRow{"NotUtf8Kept", "A\xff", "a\xff", true},
                    FoldRow{"NotUtf8Differs", "a\xfe", "a\xff", false}),
    [](const testing::TestParamInfo<FoldRow>& p) { return std::string(p.param.name); });

TEST(CaseFold, FindsAPartInAnyCase) {
  EXPECT_TRUE(ContainsFolded("J\u00fcrgen M\u00fcller & S\u00f6hne", "M\u00dcLLER"));
  EXPECT_TRUE(ContainsFolded("Fritz Gro\u00df", "gross"));
  EXPECT_TRUE(ContainsFolded("anna@example.com", ""));
  EXPECT_FALSE(ContainsFolded("Anna Berg", "annab"));
  // Outside Turkish, as Unicode folds it: capital I with a dot above is i and a combining dot above.
  EXPECT_EQ(FoldCase("\u0130"), "i\u0307");
}

}  // namespace
