// MIF services as synthesis calls them: folder and names, RAM content bits, the missing-file error.
#include <gtest/gtest.h>

#include <filesystem>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "mif_file.h"
#include "mif_project_files.h"
#include "mif_synthesis_services.h"
#include "test_support.h"

namespace {

TEST(MifSynthesisServices, ContentBitsFollowTheRamLayoutAndGeometryIsChecked) {
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  const std::string folder = sutil_get_mif_directory_path(nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  const std::string name = sutil_get_rtl_mif_file_name("ram|u0", 2, 1);
  EXPECT_NE(name, sutil_get_rtl_mif_file_name("ram|u0", 3, 1));
  MIF_CONTENT c(4, 3);
  for (unsigned w = 0; w < 4; ++w) c.set_word(w, 7 - w);
  std::string rel;
  ASSERT_TRUE(mif_write_project_file(name, c, &rel));

  // The vector starts with one stale element, so a size of 12 shows that a successful call
  // replaces the contents instead of adding to them.
  std::vector<bool> bits{true};
  std::string error;
  ASSERT_TRUE(mif_set_ram_content(bits, rel, 1, 2, 4, 3, &error)) << error;
  ASSERT_EQ(bits.size(), 12u);
  // Bits lie plane by plane: the four words of bit 0, then those of bit 1, then bit 2. Word 1
  // holds 6 (binary 110), so bits[1] is 0 while bits[5] and bits[9] are 1. Words 0 and 3 hold 7
  // and 4 but lie outside the range 1 to 2, so their bits stay 0.
  for (unsigned w = 0; w < 4; ++w)
    for (unsigned b = 0; b < 3; ++b)
      EXPECT_EQ(bits[b * 4 + w], (w == 1 || w == 2) && (((7 - w) >> b) & 1)) << w << " " << b;
  // The range 0 to 3 fits, but a width of 6 does not match the three bits per word in the file. In
  // the second call address 4 is past the last word, 3. A refused call must leave the vector
  // alone.
  std::vector<bool> untouched{true};
  EXPECT_FALSE(mif_set_ram_content(untouched, rel, 0, 3, 4, 6, &error));
  EXPECT_FALSE(mif_set_ram_content(untouched, rel, 0, 4, 4, 3, &error));
  EXPECT_NE(error.find("not inside a depth of 4"), std::string::npos);
  EXPECT_EQ(untouched, std::vector<bool>{true});
}

TEST(MifSynthesisServices, MissingFileErrorNamesFileRamAndLocation) {
  CDB_SGATE_NETLIST n;
  HDB_INSTANCE_NAME* top = n.get_name_table().get_or_create("top", nullptr);
  // Creating mem under top gives the message the full name top|mem, while the location name stays
  // mem.
  HDB_INSTANCE_NAME* name = n.get_name_table().get_or_create("mem", top);
  name->set_location("design.v", 40);
  auto* gate = new CDB_SGATE_BUFFER(name, 0, "mem");
  n.add_node(gate, true);
  opt_issue_missing_mif_error(gate, "init.mif", nullptr, nullptr);
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, 0);
  EXPECT_EQ(posted[0].id, MIF_MISSING_FILE_MSG_ID);
  EXPECT_EQ(posted[0].text, "Cannot read memory initialization file \"init.mif\" for RAM \"top|mem\"");
  EXPECT_EQ(posted[0].location, "design.v:40");
  EXPECT_EQ(posted[0].location_name, "mem");
}

TEST(MifSynthesisServices, WriteThatCannotCompleteIsReported) {
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  // A directory already sits at the target name, so there is no regular file to replace.
  std::filesystem::create_directories(dir.path() + "/mifs/taken.mif");
  std::string error;
  EXPECT_FALSE(mif_write_project_file("taken.mif", MIF_CONTENT(2, 1), nullptr, &error));
  EXPECT_NE(error.find("exists and is not a regular file"), std::string::npos);
  EXPECT_FALSE(MIF_FILE::write(dir.path() + "/no/such/dir/x.mif", MIF_CONTENT(2, 1), &error));
  EXPECT_NE(error.find("x.mif: cannot create a file beside it"), std::string::npos) << error;
}

}  // namespace
