#include "secret.h"

void WipeSecret(std::string& text) {
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

void WipeSecret(std::vector<std::uint8_t>& bytes) {
  bytes.resize(bytes.capacity());
  WipeBytes(bytes.data(), bytes.size());
  bytes.clear();
}
