// The reader accepts exactly the products the window offers: its own list must follow the window's rows.
#include <gtest/gtest.h>

#include "export_file_reader.h"
#include "main_window.h"
#include "products.h"

namespace {

TEST(ProductNames, AreTheWindowsRowsInOrder) {
  ASSERT_EQ(kProductNames.size(), kProductRows.size());
  for (std::size_t i = 0; i < kProductRows.size(); ++i) {
    const std::wstring_view row = kProductRows[i];
    EXPECT_EQ(Utf8ToUtf16(kProductNames[i]), std::u16string(row.begin(), row.end())) << i;
  }
}

}  // namespace
