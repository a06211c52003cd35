/*
 * Exercises the host build's global services: profile bins, the thread limit, file access, zeroed
 * allocation, message registration and settings. The calls change process-wide state, and the
 * tests read the effect back through query functions or the host_record log. Expected counts are
 * absolute, so a test needs to start with no open bins and an empty log. The reset test dirties
 * several of these services first and then checks that one call empties them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cfg.h"
#include "fio_file_system.h"
#include "gen_profile_bins.h"
#include "host_record.h"
#include "host_test.h"
#include "mem_initializer.h"
#include "msg_debug.h"
#include "msg_post.h"
#include "put_processor_manager.h"
#include "test_support.h"

TEST(HostProfileBins, NestAndRecordEveryOpenAndClose) {
  GEN_PROFILE_BINS::open_with_tag("PHOPT", "phase", 1, "POST_CLUSTER");
  GEN_PROFILE_BINS::open("PHOPT", "retime", 1);
  GEN_PROFILE_BINS::open("PHOPT", "retime", 1);
  // The same name opened twice counts as two bins, so three opens give a depth of 3.
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 3);
  EXPECT_GE(GEN_PROFILE_BINS::get_elapsed_time(1, 0), 0.0);
  // Closing by name ends one "retime" only: the count goes from 3 to 2, leaving "phase" and the
  // other "retime" open.
  GEN_PROFILE_BINS::close("retime");
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 2);
  // A null name closes whatever is still open, here two bins, yet it is logged as a single close
  // event with no name.
  GEN_PROFILE_BINS::close(nullptr);
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
  EXPECT_EQ(GEN_PROFILE_BINS::get_elapsed_time(1, 0), 0.0);
  std::vector<std::string> events;
  for (const auto& e : host_record::profile_events())
    events.push_back(std::string(e.open ? "open " : "close ") + e.module + ":" + e.name + ":" + e.tag);
  // Close events carry neither module nor tag, hence the empty fields around the name.
  EXPECT_EQ(events, (std::vector<std::string>{"open PHOPT:phase:POST_CLUSTER", "open PHOPT:retime:",
                                              "open PHOPT:retime:", "close :retime:", "close ::"}));
}

TEST(HostProcessorManager, LimitIsSettableAndCapped) {
  // The result is the smaller of the set value and the cap, but at least 1: 4 capped at 2 gives 2,
  // and 8 capped at 0 still gives 1.
  struct CASE {
    int set, cap, expect;
  } cases[] = {{4, 16, 4}, {4, 2, 2}, {1, 8, 1}, {8, 0, 1}};
  for (const CASE& c : cases) {
    PUT_PROCESSOR_MANAGER::set_max_threads(c.set);
    EXPECT_EQ(PUT_PROCESSOR_MANAGER::get_max_threads(c.cap), c.expect) << c.set << " " << c.cap;
  }
  // After setting 0 the result may depend on the machine, so only the lower bound is checked, with
  // a cap of 1048576 that is unlikely to matter.
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  EXPECT_GE(PUT_PROCESSOR_MANAGER::get_max_threads(1 << 20), 1);
}

TEST(HostFileSystem, ExclusiveCreateDirectoriesAndRemove) {
  test_support::SCOPED_TEMP_DIR tmp;
  FILE* f = FIO_FILE_SYSTEM::fopen_exclusive("a.txt");
  ASSERT_NE(f, nullptr);
  std::fputs("first", f);
  std::fclose(f);
  // Cleared so that the EEXIST checked below can come only from this second create, which must
  // also leave the text "first" untouched.
  errno = 0;
  EXPECT_EQ(FIO_FILE_SYSTEM::fopen_exclusive("a.txt"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test_support::read_file("a.txt"), "first");
  EXPECT_TRUE(FIO_FILE_SYSTEM::exists("a.txt"));
  EXPECT_FALSE(FIO_FILE_SYSTEM::is_directory("a.txt"));

  EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("d"));
  EXPECT_TRUE(FIO_FILE_SYSTEM::mkdir("d"));  // already a directory
  EXPECT_TRUE(FIO_FILE_SYSTEM::is_directory("d"));
  // An existing name is accepted only if it is a directory; a regular file in the way is a
  // failure.
  EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir("a.txt"));
  EXPECT_FALSE(FIO_FILE_SYSTEM::mkdir("x/y"));  // one level only

  EXPECT_TRUE(osi_native_remove("a.txt"));
  EXPECT_FALSE(osi_native_remove("a.txt"));
  EXPECT_FALSE(FIO_FILE_SYSTEM::exists("a.txt"));
  EXPECT_EQ(FIO_FILE_SYSTEM::fopen(nullptr, "r"), nullptr);
}

TEST(HostMemory, ModulesRegisterWhileAliveAndZeroAllocationZeroes) {
  {
    MEM_INITIALIZER tracker("TESTMOD");
    // The newest registration is at the end of the list, and it lasts only as long as the tracker
    // object.
    EXPECT_EQ(MEM_INITIALIZER::registered_modules().back(), "TESTMOD");
  }
  for (const std::string& m : MEM_INITIALIZER::registered_modules()) EXPECT_NE(m, "TESTMOD");

  struct RECORD {
    int a;
    double b;
    char name[40];
    RECORD() {}  // leaves the members to the allocation
  };
  // There are no parentheses after RECORD and its constructor does nothing, so the zeros checked
  // below must come from the tagged operator new.
  RECORD* r = new (MEM_ALLOC_ZERO_TAG()) RECORD;
  EXPECT_EQ(r->a, 0);
  EXPECT_EQ(r->b, 0.0);
  for (char c : r->name) EXPECT_EQ(c, 0);
  delete r;
}

TEST(HostMessages, RegistrarAndSuppressionIndex) {
  const unsigned ids[] = {900001, 900002};
  const int types[] = {1, 2};
  {
    MSG_ID_REGISTRAR reg(ids, types, 2);
    EXPECT_EQ(MSG_ID_REGISTRAR::registered_type(900002), 2);
    // The count of 1 offers only id 900001, which reg already holds, so exactly one error is
    // expected.
    MSG_ID_REGISTRAR again(ids, types, 1);
    ASSERT_EQ(host_record::errors().size(), 1u);
    EXPECT_EQ(host_record::errors()[0], "message id 900001 registered twice");
  }
  // With both registrars gone the id is unknown again, which reads as -1.
  EXPECT_EQ(MSG_ID_REGISTRAR::registered_type(900001), -1);

  MSG_INDEX* index = MSG_INDEX::get_default_index();
  index->suppress(900001);
  EXPECT_TRUE(index->is_suppressed(900001));
  index->suppress(900001, false);
  EXPECT_FALSE(index->is_suppressed(900001));
}

// reset() puts the host back into its start state.
TEST(HostTest, ResetRestoresTheStartState) {
  cfg_set_value("k", "1");
  MSG_D::set_channel_level("PHOPT", 3);
  MSG_INDEX::get_default_index()->suppress(7);
  GEN_PROFILE_BINS::open("PHOPT", "bin", 1);
  PUT_PROCESSOR_MANAGER::set_max_threads(1);
  msg_local_debug("PHOPT", 1, "line");
  host_test::reset();
  EXPECT_FALSE(cfg_has_value("k"));
  EXPECT_EQ(MSG_D::get_channel_level("PHOPT"), -1);
  EXPECT_FALSE(MSG_INDEX::get_default_index()->is_suppressed(7));
  // The bin left open above is forgotten, and its open event goes with it.
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
  EXPECT_TRUE(host_record::debug_lines().empty());
  EXPECT_TRUE(host_record::profile_events().empty());
  EXPECT_TRUE(host_record::setting_changes().empty());
}

// A null name reads as unset and is never stored.
TEST(HostSettings, NullNamesAreUnset) {
  cfg_set_value(nullptr, "1");
  EXPECT_TRUE(cfg_all_values().empty());
  // A null name returns the caller's default, just as an unset name does.
  EXPECT_TRUE(cfg_is_on(nullptr, true));
  EXPECT_EQ(cfg_get_int_value(nullptr, 5), 5);
  EXPECT_EQ(cfg_get_value(nullptr), "");
  MSG_D::set_channel_level(nullptr, 2);
  EXPECT_FALSE(msg_local_debug(nullptr, 0, "x"));
  EXPECT_TRUE(MSG_D::all_channel_levels().empty());
}
