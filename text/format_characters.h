// Unicode's format characters (general category Cf): invisible, yet able to make one name look like
// another or reorder the text around it. A customer's name or e-mail address that a licence carries
// holds none of them, so that the vendor's program shows what was signed.
#pragma once

#include <string_view>

// Category Cf, as of Unicode 15.1.
bool IsFormatCharacter(char32_t code);

// The first format character in UTF-8 text, other than U+200C and U+200D (zero-width non-joiner and
// joiner), which Persian and Indic names need, or the first line or paragraph separator (U+2028, U+2029:
// no format characters, yet they break a line where a program shows one); 0 when there is none. Bytes
// that are not UTF-8 are skipped.
char32_t FindRefusedFormatCharacter(std::string_view utf8, bool separatorsRefused = true);

// Text that shows as what it is on one line: UTF-8 without C0 or C1 control characters and without the
// format characters FindRefusedFormatCharacter finds. A licence signed before the separators were refused
// is read with `separatorsRefused` false, so that it holds as it did.
bool IsPlainText(std::string_view utf8, bool separatorsRefused = true);
