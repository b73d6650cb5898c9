#include "csv_field.h"

std::string CsvField(std::string_view text) {
  // A spreadsheet opened by a double click evaluates a cell that starts like a formula, quoted or not.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string defused = formula ? "'" + std::string(text) : std::string(text);
  text = defused;
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}
