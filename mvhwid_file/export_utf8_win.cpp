// WideCharToMultiByte as the file format asks: CP_UTF8, no flags, the record NUL-terminated.
#include "export_utf8_win.h"

#include "export_record.h"

std::optional<std::string> EncodeExportUtf8(const std::u16string& record) {
  return EncodeExportUtf8With(WideCharToMultiByte, record);
}

std::optional<std::string> EncodeExportUtf8With(decltype(&WideCharToMultiByte) convert, const std::u16string& record) {
  const auto* units = reinterpret_cast<const wchar_t*>(record.c_str());
  const int measured = convert(CP_UTF8, 0, units, -1, nullptr, 0, nullptr, nullptr);
  if (measured <= 0) return std::nullopt;
  // The measured length counts the terminator: convert into room for all of it, insist on getting
  // exactly that much, and leave the terminator out of the file. A short conversion would otherwise
  // leave zeros in the record and still be saved.
  std::string bytes(static_cast<std::size_t>(measured), '\0');
  if (convert(CP_UTF8, 0, units, -1, bytes.data(), measured, nullptr, nullptr) != measured) return std::nullopt;
  bytes.pop_back();
  return bytes;
}
