// The user's clock constraints: the SDC subset read, what is refused with file and line, and the
// setup relation between clocks of different periods.
#include <gtest/gtest.h>

#include "tdc_user_constraints.h"
#include "test_support.h"

// Writes small SDC texts to disk, reads them through TDC_USER_CONSTRAINTS and checks the clocks,
// delays and false paths kept from them. Times come out as whole picoseconds, so a plain 4 is read
// as 4000 while 2500ps stays 2500. A refused text has to raise TDC_SDC_ERROR and leave the object
// empty. The setup relation needs no file: a static function takes two periods and returns the gap
// between edges.
TEST(UserConstraints, ReadsTheCommonSdcSubset) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("c.sdc",
                           "# clocks\ncreate_clock -period 4 -name fast [get_ports {clk_a}]\n"
                           "create_clock -name slow -period 10.5 \\\n  [get_ports clk_b] ; create_clock -name v -period 2500ps\n"
                           "set_input_delay -clock fast -max 0.5 [get_ports {d0 d1}]\n"
                           "set_input_delay -clock fast -min 0.1 [get_ports d0]\n"
                           "set_output_delay -clock [get_clocks slow] -1 [get_ports y]\n"
                           "set_false_path -from [get_clocks fast] -to [get_clocks {slow}]\n");
  TDC_USER_CONSTRAINTS c;
  c.read_sdc_file("c.sdc");
  ASSERT_EQ(c.get_clocks().size(), 3u);
  EXPECT_EQ(c.get_clocks()[0].name, "fast");
  EXPECT_EQ(c.get_clocks()[0].period, 4000);
  EXPECT_EQ(c.get_clocks()[0].ports, std::vector<std::string>{"clk_a"});
  EXPECT_EQ(c.get_clocks()[1].period, 10500);
  EXPECT_EQ(c.get_clocks()[1].origin, "c.sdc:3");
  EXPECT_TRUE(c.get_clocks()[2].ports.empty());  // virtual
  EXPECT_EQ(c.get_clocks()[2].period, 2500);
  ASSERT_EQ(c.get_input_delays().size(), 2u);  // the -min line is not a setup constraint
  // One command with two ports gives one entry per port, in list order, so d1 is at index 1.
  EXPECT_EQ(c.get_input_delays()[1].port, "d1");
  EXPECT_EQ(c.get_input_delays()[1].delay, 500);
  ASSERT_EQ(c.get_output_delays().size(), 1u);
  EXPECT_EQ(c.get_output_delays()[0].clock, "slow");
  EXPECT_EQ(c.get_output_delays()[0].delay, -1000);
  EXPECT_TRUE(c.is_false_path("fast", "slow"));
  EXPECT_FALSE(c.is_false_path("slow", "fast"));
  EXPECT_EQ(c.find_clock_of_port("clk_b")->name, "slow");

  c.add_clock_assignment("clk_a=3");
  // The left side is matched against the clock's name and not its port, so fast keeps its 4000.
  EXPECT_EQ(c.find_clock_of_port("clk_a")->period, 4000);  // the port's clock is "fast"
  c.add_clock_assignment("fast=3");
  EXPECT_EQ(c.find_clock_of_port("clk_a")->period, 3000);
  for (const char* bad : {"fast", "=3", "fast=0", "fast=3x", "fast=-1"})
    EXPECT_THROW(c.add_clock_assignment(bad), TDC_SDC_ERROR) << bad;
}

TEST(UserConstraints, RefusesWhatItDoesNotUnderstandWithFileAndLine) {
  test_support::SCOPED_TEMP_DIR tmp;
  struct CASE {
    const char* text;
    // Only a part of the message has to match, so the unclosed-bracket case can leave out file and
    // line.
    const char* error;
  } cases[] = {
      {"\nset_max_delay 3\n", "e.sdc:2: \"set_max_delay\" is not understood"},
      {"create_clock -name c [get_ports clk]\n", "e.sdc:1: create_clock needs -period"},
      {"create_clock -period x [get_ports clk]\n", "e.sdc:1: -period needs a positive time, got \"x\""},
      {"create_clock -period 4 -waveform {0 2} [get_ports clk]\n", "e.sdc:1: create_clock option -waveform is not understood"},
      {"create_clock -period 4 [get_nets clk]\n", "e.sdc:1: expected [get_ports ...], got [get_nets clk]"},
      {"create_clock -period 4 [get_ports clk\n", "unclosed bracket"},
      {"create_clock -period 4 -name c clk\ncreate_clock -period 5 -name c clk2\n", "e.sdc:2: clock \"c\" is already defined at e.sdc:1"},
      {"set_input_delay 1 [get_ports a]\n", "e.sdc:1: set_input_delay needs -clock"},
      {"set_output_delay -clock c [get_ports a]\n", "e.sdc:1: set_output_delay needs a delay"},
      {"set_false_path -through x\n", "e.sdc:1: set_false_path -through is not understood"},
  };
  for (const CASE& c : cases) {
    test_support::write_file("e.sdc", c.text);
    TDC_USER_CONSTRAINTS u;
    try {
      u.read_sdc_file("e.sdc");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const TDC_SDC_ERROR& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // The duplicate-clock case has a valid first line, so this holds only if a failing read also
    // drops what came before the error.
    EXPECT_TRUE(u.empty()) << c.text;  // nothing of a refused file is kept
  }
}

// With both clocks starting at 0, periods 4000 and 6000 come closest at launch edge 4000 and
// capture edge 6000, which gives 2000. Coinciding edges do not count, so equal periods give a
// whole period and not 0.
TEST(UserConstraints, SetupRelationIsTheNearestLaterCaptureEdge) {
  struct CASE {
    int launch, capture, relation;
  } cases[] = {{4000, 4000, 4000}, {2500, 5000, 2500}, {5000, 2500, 2500}, {4000, 6000, 2000},
               {6000, 4000, 2000}, {3000, 7000, 1000}, {10000, 4000, 2000}};
  for (const CASE& c : cases)
    EXPECT_EQ(TDC_USER_CONSTRAINTS::edge_relation(c.launch, c.capture), c.relation) << c.launch << " " << c.capture;
}
