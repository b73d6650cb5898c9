// Letter case set aside for every script, as a person types a name to find it: Unicode's full case
// folding, so that "MÜLLER" finds "Müller" and "STRASSE" finds "Straße", the same natively and on Windows.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text with each character replaced by its case folding (Unicode's C and F mappings, not the
// Turkic ones). Bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view utf8);

// Whether `part` occurs in `text`, letter case aside; an empty part occurs everywhere.
bool ContainsFolded(std::string_view text, std::string_view part);
