// Memory that held a private key is overwritten before it is freed, in a way no optimiser removes: the
// platform's own wipe (OPENSSL_cleanse natively, SecureZeroMemory on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

void WipeBytes(void* data, std::size_t size);

// The whole buffer, up to its capacity, then empty.
void WipeSecret(std::string& text);
void WipeSecret(std::vector<std::uint8_t>& bytes);

// A private key's text, wiped when it goes out of scope.
struct SecretText {
  std::string text;

  SecretText() = default;
  explicit SecretText(std::string secret) : text(std::move(secret)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { WipeSecret(text); }
};
