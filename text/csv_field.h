// Cells of the CSV files that the vendor's tools write for a spreadsheet.
#pragma once

#include <string>
#include <string_view>

// One CSV field as RFC 4180 quotes it: in double quotes, doubled inside, when it holds a comma, a
// double quote, CR or LF; and with a ' before it when it starts with =, +, -, @, a tab or CR, which a
// spreadsheet would take for a formula.
std::string CsvField(std::string_view text);
