#include "Playback/Linux/SysfsThermalZones.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "fixtures/ChildProcess.h"

namespace orvelle {
namespace {

using testing::TemporaryFolder;
using testing::writeFile;

// A fake /sys/class/thermal tree.
class ThermalTree {
 public:
  void zone(int index, const std::string& temp, std::initializer_list<std::pair<std::string, std::string>> trips) {
    const std::string zone = folder.file("thermal_zone" + std::to_string(index));
    g_mkdir_with_parents(zone.c_str(), 0755);
    writeFile(zone + "/temp", temp + "\n");
    int i = 0;
    for (const auto& [type, temperature] : trips) {
      writeFile(zone + "/trip_point_" + std::to_string(i) + "_type", type + "\n");
      writeFile(zone + "/trip_point_" + std::to_string(i) + "_temp", temperature + "\n");
      ++i;
    }
  }
  void temp(int index, const std::string& value) {
    writeFile(folder.file("thermal_zone" + std::to_string(index) + "/temp"), value + "\n");
  }
  TemporaryFolder folder;
};

TEST(SysfsThermalZonesTests, ZoneAtItsLowestHotTripIsSeriousAndAtCriticalIsCritical) {
  struct Case {
    const char* name;
    std::string temp;
    ThermalState expected;
  };
  const Case cases[] = {
      {"cool", "45000", ThermalState::nominal},
      {"just below passive", "84999", ThermalState::nominal},
      {"at passive", "85000", ThermalState::serious},
      {"between hot and critical", "99000", ThermalState::serious},
      {"at critical", "105000", ThermalState::critical},
      {"unreadable temperature", "n/a", ThermalState::nominal},
      {"empty temperature", "", ThermalState::nominal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThermalTree tree;
    // Trip order in sysfs is arbitrary; the lowest of passive/hot/critical counts, active ones do not.
    tree.zone(0, c.temp, {{"critical", "105000"}, {"active", "50000"}, {"hot", "95000"}, {"passive", "85000"}});
    SysfsThermalZones zones(tree.folder.path());
    EXPECT_EQ(zones.read(), c.expected);
    EXPECT_TRUE(zones.hasZones());
  }
}

TEST(SysfsThermalZonesTests, HottestZoneDecides) {
  ThermalTree tree;
  tree.zone(0, "40000", {{"passive", "90000"}});
  tree.zone(1, "71000", {{"passive", "70000"}});
  tree.zone(2, "99000", {{"active", "60000"}});  // no hot trip: ignored
  SysfsThermalZones zones(tree.folder.path());
  EXPECT_EQ(zones.read(), ThermalState::serious);
}

TEST(SysfsThermalZonesTests, HotZoneCoolsDownOnlyPastTheTolerance) {
  ThermalTree tree;
  tree.zone(0, "85000", {{"passive", "85000"}, {"critical", "100000"}});
  SysfsThermalZones zones(tree.folder.path());
  EXPECT_EQ(zones.read(), ThermalState::serious);
  tree.temp(0, "83500");  // within 2 degrees
  EXPECT_EQ(zones.read(), ThermalState::serious);
  tree.temp(0, "83000");  // 2 degrees below
  EXPECT_EQ(zones.read(), ThermalState::nominal);
  tree.temp(0, "84000");  // warming again, still below the trip
  EXPECT_EQ(zones.read(), ThermalState::nominal);
  tree.temp(0, "100000");
  EXPECT_EQ(zones.read(), ThermalState::critical);
  tree.temp(0, "99000");
  EXPECT_EQ(zones.read(), ThermalState::critical);
  tree.temp(0, "97000");
  EXPECT_EQ(zones.read(), ThermalState::serious);
}

TEST(SysfsThermalZonesTests, NoZonesOrNoUsableTripsMeansNominalWithoutZones) {
  struct Case {
    const char* name;
    std::function<void(ThermalTree&)> build;
  };
  const Case cases[] = {
      {"empty tree", [](ThermalTree&) {}},
      {"only active trips", [](ThermalTree& t) { t.zone(0, "99000", {{"active", "50000"}}); }},
      {"disabled trips", [](ThermalTree& t) { t.zone(0, "99000", {{"passive", "0"}, {"critical", "-273000"}}); }},
      {"garbage trips", [](ThermalTree& t) { t.zone(0, "99000", {{"passive", "hot"}, {"critical", "9e9x"}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThermalTree tree;
    c.build(tree);
    SysfsThermalZones zones(tree.folder.path());
    EXPECT_EQ(zones.read(), ThermalState::nominal);
    EXPECT_FALSE(zones.hasZones());
  }
  SysfsThermalZones missing("/nonexistent/thermal");
  EXPECT_EQ(missing.read(), ThermalState::nominal);
  EXPECT_FALSE(missing.hasZones());
}

}  // namespace
}  // namespace orvelle
