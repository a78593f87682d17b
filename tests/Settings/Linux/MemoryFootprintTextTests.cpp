// The section words memory as GLib words byte counts in binary units, so a
// figure reads the same as in the desktop's own tools.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Settings/EnergyUsageText.h"

namespace orvelle {
namespace {

TEST(MemoryFootprintTextTests, ReadsAsGLibsBinaryByteCountAndZeroAsAWord) {
  EXPECT_EQ(memoryFootprintText(0), "Zero");
  const std::uint64_t sizes[] = {1,         2,         1023,          1024,          1536,          1048575,
                                 1048576,   123456789, 314572800ull,  1610612736ull, 5ull << 40,    3ull << 50,
                                 1ull << 62, UINT64_MAX};
  for (std::uint64_t size : sizes) {
    gchar* glib = g_format_size_full(size, G_FORMAT_SIZE_IEC_UNITS);
    EXPECT_EQ(memoryFootprintText(size), glib) << size;
    g_free(glib);
  }
}

}  // namespace
}  // namespace orvelle
