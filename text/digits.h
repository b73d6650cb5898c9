// Unsigned numbers as printf's %u, %0Nu and %lx write them, without pulling printf into the exe.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename Text>
void AppendUnsigned(Text& text, std::uint32_t value, std::size_t minDigits = 1, unsigned base = 10) {
  using Unit = typename Text::value_type;
  Unit digits[32];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<Unit>("0123456789abcdef"[value % base]);
    value /= base;
  } while (value != 0);
  for (std::size_t i = count; i < minDigits; ++i) text += static_cast<Unit>('0');
  while (count > 0) text += digits[--count];
}
