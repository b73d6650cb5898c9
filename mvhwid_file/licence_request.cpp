/*
 * Decides whether a licence request can be sent. The product must match a product row exactly, and
 * at least one of name and e-mail must be given. Each of them must be UTF-8, hold no control or
 * format character and fit the byte limit.
 */
#include "licence_request.h"

#include <algorithm>

#include "format_characters.h"
#include "products.h"
#include "utf8.h"

bool IsProductRowText(std::string_view product) {
  return std::any_of(kProductRows.begin(), kProductRows.end(), [product](std::u16string_view row) {
    std::string text;
    // The rows are UTF-16, so each is encoded to UTF-8 unit by unit and then compared byte for
    // byte.
    for (const char16_t unit : row) AppendUtf8(text, unit);
    return text == product;
  });
}

std::string WhyNotRequest(const LicenceRequest& request) {
  if (!IsProductRowText(request.product)) return "the product is not one of the product rows";
  if (request.customer.empty() && request.email.empty()) return "neither a name nor an e-mail address is given";
  // The name is checked before the e-mail, and the first failing check returns, so one reason at
  // most is given.
  for (const auto& [what, text] : {std::pair{"name", &request.customer}, {"e-mail address", &request.email}}) {
    if (!IsValidUtf8(*text)) return std::string("the ") + what + " is not UTF-8";
    // The licence carries it on a line of its own, and the vendor's program shows what was signed.
    if (!IsPlainText(*text)) return std::string("the ") + what + " holds a control or format character";
    if (text->size() > kMaxRequestTextLength) {
      return std::string("the ") + what + " is longer than " + std::to_string(kMaxRequestTextLength) + " bytes";
    }
  }
  return {};
}
