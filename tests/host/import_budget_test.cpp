// The drawing port's import budget: drawing beyond it answers 201 and keeps
// answering it, the document takes nothing more, and the budget comes from
// the environment when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/fengfx/udi_port.h"

namespace {

// Draws one curve of the given number of points, all at the origin, as only the count matters
// here. points must be at least 1, because the first node is overwritten.
UDI_RC Line(UDIPORT* port, uint32_t points) {
  std::vector<tagPOINT> pts(points, tagPOINT{0, 0});
  std::vector<NODETYPE> nodes(points, 0x44);
  nodes[0] = 0x0C;
  return UDIPolyCurve(port, nullptr, points, pts.data(), nodes.data(), nullptr, nullptr);
}

// Draws one raster of width x height cells. The raster is destroyed as soon as the handle exists,
// so the handle must not depend on that record.
UDI_RC Image(UDIPORT* port, int32_t width, int32_t height) {
  _RIMAGE* raster = RIPCreateImageEx(1, width, height, 72, 72);
  UDIIMG image = UDIIMGCreateFromRIMAGE(raster);
  RIPDestroyImage(raster);
  const RECT rect{0, 1000, 1000, 0};
  const UDI_RC rc = UDIDrawImage(port, nullptr, image, 1, &rect, nullptr, nullptr, nullptr, 0, nullptr);
  UDIIMGDestroy(image);
  return rc;
}

TEST(ImportBudget, DrawingBeyondAnyLimitFailsFromThenOn) {
  struct Case {
    const char* name;
    UDIIMPORTBUDGET budget;
    UDI_RC (*overflow)(UDIPORT*);  // the call that goes beyond
  };
  // A limit of 0 means no limit: the first case draws objects and image cells freely. Use adds up
  // over calls: 4 + 7 = 11 points pass 10 although 7 alone would fit, and 16 + 20 = 36 cells pass
  // 20. With an object limit of 3, two lines and an image go in and the next line is refused.
  const Case cases[] = {
      {"points", {10, 0, 0}, [](UDIPORT* p) { return Line(p, 7); }},
      {"objects", {0, 3, 0}, [](UDIPORT* p) { return Line(p, 2); }},
      {"image cells", {0, 0, 20}, [](UDIPORT* p) { return Image(p, 5, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::HostDocument doc;
    UDIPORT port(&doc);
    port.SetBudget(c.budget);
    // Within the budget: 4 points, 2 objects, 16 cells.
    ASSERT_EQ(Line(&port, 2), UDI_RC_OK);
    ASSERT_EQ(Line(&port, 2), UDI_RC_OK);
    ASSERT_EQ(Image(&port, 4, 4), UDI_RC_OK);
    const size_t held = doc.ObjectCount();
    // Starts at 2 so that the 0 expected below can only come from the call; a null budget pointer
    // just skips that answer.
    uint32_t exceeded = 2;
    ASSERT_EQ(UDIGetImportBudget(&port, nullptr, &exceeded), UDI_RC_OK);
    EXPECT_EQ(exceeded, 0u);

    EXPECT_EQ(c.overflow(&port), UDI_RC_OUT_OF_MEMORY);
    EXPECT_TRUE(port.OverBudget());
    // Once beyond, even the smallest drawing is refused.
    EXPECT_EQ(Line(&port, 2), UDI_RC_OUT_OF_MEMORY);
    EXPECT_EQ(UDIBeginGroup(&port, nullptr), UDI_RC_OUT_OF_MEMORY);
    EXPECT_EQ(doc.ObjectCount(), held);
    UDIIMPORTBUDGET seen;
    ASSERT_EQ(UDIGetImportBudget(&port, &seen, &exceeded), UDI_RC_OK);
    EXPECT_EQ(exceeded, 1u);
    EXPECT_EQ(seen.points, c.budget.points);
  }
  EXPECT_EQ(UDIGetImportBudget(nullptr, nullptr, nullptr), UDI_RC_DATA_MISSING);
}

// The variable belongs to the whole process, so its former value is put back after each test, even
// a failed one. The optional tells a variable that was unset from one set to an empty text.
class BudgetEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv(kName)) saved_ = v;
  }
  void TearDown() override {
    if (saved_) ::setenv(kName, saved_->c_str(), 1);
    else ::unsetenv(kName);
  }
  static constexpr const char* kName = "CGMHOST_IMPORT_BUDGET";
  std::optional<std::string> saved_;
};

TEST_F(BudgetEnvironment, SetsTheLimitsItNamesAndKeepsTheOthers) {
  const UDIIMPORTBUDGET d;
  struct Case {
    const char* text;
    UDIIMPORTBUDGET want;
  };
  // Limits are read by position. One that is missing or no number keeps its built-in value, while
  // a 0 is taken as given and not replaced by the default.
  const Case cases[] = {
      {"5", {5, d.objects, d.imageCells}},
      {"5,6,7", {5, 6, 7}},
      {"0,6", {0, 6, d.imageCells}},
      {"", d},
      {"lots", d},
      {"5,lots", {5, d.objects, d.imageCells}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ::setenv(kName, c.text, 1);
    const UDIIMPORTBUDGET got = UDIDefaultImportBudget();
    EXPECT_EQ(got.points, c.want.points);
    EXPECT_EQ(got.objects, c.want.objects);
    EXPECT_EQ(got.imageCells, c.want.imageCells);
  }
  ::unsetenv(kName);
  // A port without SetBudget starts from the default limits; the variable is cleared first, as the
  // last case left 5 points in it.
  host::HostDocument doc;
  UDIPORT port(&doc);
  EXPECT_EQ(port.Budget().points, d.points);
}

}  // namespace
