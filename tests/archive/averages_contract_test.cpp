// The contract between the program and the shared reader: a run made by make-run and
// averaged by traverse-average reads back, through the reader, as make-run predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "archive_fixture.h"
#include "averages/averages_reader.h"

namespace {

namespace fs = std::filesystem;

using archive_test::ScratchDirectory;

TEST(AveragesContract, TheProgramsFileReadsBackAsTheGeneratorPredicts) {
  ScratchDirectory directory;
  const archive_test::fs::path& dir = directory.Path();
  for (int points : {0, 1, 8, 35}) {
    std::string description = (dir / "R.DT1").string();
    std::string samples = (dir / "R.DT2").string();
    archive_test::MakeRun(
        dir, "R.DT1", "R.DT2", points,
        {"--force", "--title", "Contract run", "--expect", (dir / "expect").string()});
    averages::ParseResult parsed =
        averages::ParseAverages(archive_test::AveragesOf(description, samples));
    ASSERT_FALSE(parsed.error) << parsed.error->message;
    EXPECT_EQ(parsed.file.title, "Contract run");
    EXPECT_EQ(parsed.file.pointCount, points);
    ASSERT_EQ(parsed.file.rows.size(), static_cast<std::size_t>(points));
    ASSERT_TRUE(parsed.file.frequency);
    EXPECT_DOUBLE_EQ(*parsed.file.frequency, 1.024);

    // make-run gives each row's six values in the file's units; the file shows five
    // significant digits of them.
    std::istringstream expected(archive_test::ReadBytes(dir / "expect"));
    for (const averages::ProfileRow& row : parsed.file.rows) {
      for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
        double value = 0;
        ASSERT_TRUE(expected >> value);
        ASSERT_TRUE(row.values[column]) << "line " << row.lineNumber;
        EXPECT_NEAR(*row.values[column], value, std::fabs(value) * 6e-5 + 1e-30)
            << "line " << row.lineNumber << ", " << averages::COLUMN_NAMES[column];
      }
    }
    std::filesystem::remove(dir / "R.DT1");
    std::filesystem::remove(dir / "R.DT2");
  }
}

}  // namespace
