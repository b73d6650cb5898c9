// What a report may carry beside the machine: the product a licence is asked for and who it is for, as
// the vendor's program (mvhwid_request) or a details file (mvhwid report --details) gives them. The desk
// issues from it without typing them, so it holds what a licence's lines can hold, and nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct LicenceRequest {
  std::string product;   // one of kProductRows
  std::string customer;  // what an export calls Name; empty for a customer known by e-mail alone
  std::string email;     // empty for a customer known by name alone
};

// A customer's name or e-mail address in bytes: what the library's licence info holds without cutting it.
inline constexpr std::size_t kMaxRequestTextLength = 255;

// Whether `product` (UTF-8) is one of the product rows, spelt exactly.
bool IsProductRowText(std::string_view product);

// Why the request cannot be sent as it is, as one line ("the name holds a control or format character");
// empty when it can.
std::string WhyNotRequest(const LicenceRequest& request);
