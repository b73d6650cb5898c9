// The fault drills' table: each drill adds the fault, what the user saw and what remained on disk;
// the table is printed once all drills have run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace drills {

struct DrillRow {
  std::string fault;
  std::string saw;
  std::string remained;
};

inline std::vector<DrillRow>& Rows() {
  static std::vector<DrillRow> rows;
  return rows;
}

inline void AddRow(std::string fault, std::string saw, std::string remained) {
  Rows().push_back({std::move(fault), std::move(saw), std::move(remained)});
}

class PrintDrillTable : public testing::Environment {
 public:
  void TearDown() override {
    DrillRow header{"fault", "what the user saw", "what remained on disk"};
    std::size_t widths[2] = {header.fault.size(), header.saw.size()};
    for (const DrillRow& row : Rows()) {
      widths[0] = std::max(widths[0], row.fault.size());
      widths[1] = std::max(widths[1], row.saw.size());
    }
    const auto print = [&widths](const DrillRow& row) {
      std::printf("%-*s | %-*s | %s\n", static_cast<int>(widths[0]), row.fault.c_str(), static_cast<int>(widths[1]),
                  row.saw.c_str(), row.remained.c_str());
    };
    std::printf("\n");
    print(header);
    print({std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(header.remained.size(), '-')});
    for (const DrillRow& row : Rows()) print(row);
    std::fflush(stdout);
  }
};

// Every program that includes this prints the table once, when its last test has run.
[[maybe_unused]] inline testing::Environment* const kTable = testing::AddGlobalTestEnvironment(new PrintDrillTable);

}  // namespace drills
