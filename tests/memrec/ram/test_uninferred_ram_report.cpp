// The RAM inferencer's counters, its read-during-write debug lines and the uninferred-RAM summary
// with its ownership of the listed messages.
#include <gtest/gtest.h>

#include <memory>

#include "../expect_internal_error.h"
#include "cfg.h"
#include "host_record.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "msg_debug.h"

namespace {

// Checks a RAM inferencer and the report function through their visible effects: getters, recorded
// debug lines and posted host messages. The factory hands back a raw pointer that the unique_ptr
// owns, and tests cast it to OPT_RAM_INFERENCE to reach the concrete type's members. Reason
// messages travel as raw pointers in a list passed by reference to opt_report_uninferred_rams,
// which folds them into one posted summary and empties the list. Configuration values, channel
// levels, suppressions and recorded output outlive a single inferencer, so the exact counts hold
// only if each test starts from a clean host state.
std::unique_ptr<OPT_RAM_AI> make_inferencer() {
  return std::unique_ptr<OPT_RAM_AI>(infer_create_ram_inferencer());
}

TEST(RamInferencer, StartsWithZeroCountersAndNoContext) {
  auto ai = make_inferencer();
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  ASSERT_NE(ri, nullptr);
  EXPECT_EQ(ai->get_rtl_ram_blocks_created(), 0);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 0);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_converted(), 0);
  // Both replacement settings start at -1, not 0, so a test for zero does not recognise the
  // initial state.
  EXPECT_EQ(ri->get_auto_ram_replacement(), -1);
  EXPECT_EQ(ri->get_auto_rom_replacement(), -1);
  EXPECT_FALSE(ri->is_verbose());
  EXPECT_FALSE(ri->is_single_hier_mode());
  EXPECT_EQ(ri->get_netlist(), nullptr);
  EXPECT_EQ(ri->get_messages(), nullptr);
  EXPECT_EQ(ri->get_vec_of_block_ram_candidates(), nullptr);
  EXPECT_TRUE(ai->get_uninferred_ram_msg_list()->empty());
  EXPECT_TRUE(ri->get_ramstyles().empty());
}

TEST(RamInferencer, ResetSetsTwoCountersAndLeavesTheThird) {
  auto ai = make_inferencer();
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  // One increment each makes the reset visible: the rtl counter goes 0, 1, then 5 rather than 6,
  // while the converted counter stays at 1.
  ri->increment_vrfx_ram_blocks_converted();
  ri->increment_rtl_ram_blocks_created();
  // The vrfx count comes first and the rtl count second; unequal arguments expose a swap.
  ai->reset_numbers_of_ram_blocks_created(3, 5);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_created(), 3);
  EXPECT_EQ(ai->get_rtl_ram_blocks_created(), 5);
  EXPECT_EQ(ai->get_vrfx_ram_blocks_converted(), 1);
}

TEST(RamInferencer, SettersStoreTheirValues) {
  auto ai = make_inferencer();
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  // The inferencer keeps this address, and the vector is destroyed before `ai`, so the
  // inferencer's destructor must not follow the pointer.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  ai->set_vec_of_block_ram_candidates(&candidates);
  ai->set_is_single_hier_mode(true);
  EXPECT_EQ(ri->get_vec_of_block_ram_candidates(), &candidates);
  EXPECT_TRUE(ri->is_single_hier_mode());
}

TEST(RamInferencer, VerboseIsReadOnceAtConstruction) {
  cfg_set_value("opt_ram_verbose", "on");
  auto ai = make_inferencer();
  cfg_set_value("opt_ram_verbose", "off");
  EXPECT_TRUE(dynamic_cast<OPT_RAM_INFERENCE*>(ai.get())->is_verbose());
}

TEST(RamInferencer, ReadDuringWriteBehaviourDebugLines) {
  // Level 3 lets the level 2 lines through, so the empty result below comes from the verbose flag
  // being off, not from channel filtering.
  MSG_D::set_channel_level("INFER", 3);
  auto quiet = make_inferencer();
  dynamic_cast<OPT_RAM_INFERENCE*>(quiet.get())->dump_read_during_write_behavior('a', 'a', 0);
  EXPECT_TRUE(host_record::debug_lines("INFER").empty());
  // This has to precede the construction of the second inferencer, which takes its verbose flag
  // then.
  cfg_set_value("opt_ram_verbose", "on");
  auto ai = make_inferencer();
  auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
  ri->dump_read_during_write_behavior('a', 'a', 0);
  ri->dump_read_during_write_behavior('b', 'b', 1);
  // The first letter names the read port and the second the write port: 'a', 'b' with code 2 gives
  // "read a during write b behavior = delayed new data".
  ri->dump_read_during_write_behavior('a', 'b', 2);
  ri->dump_read_during_write_behavior('b', 'a', 3);
  std::vector<std::string> texts;
  for (const auto& l : host_record::debug_lines("INFER")) {
    EXPECT_EQ(l.level, 2);
    texts.push_back(l.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"read a during write a behavior = old data",
                                             "read b during write b behavior = new data",
                                             "read a during write b behavior = delayed new data",
                                             "read b during write a behavior = don't care"}));
  // Codes 0 to 3 each have a text; 4 is the first value past them and raises an internal error
  // instead of printing a line.
  expect_infer_internal_error([&] { ri->dump_read_during_write_behavior('a', 'a', 4); },
                              "unrecognized read-during-write behavior");
}

TEST(UninferredRamReport, SummaryCarriesTheReasonsInListOrder) {
  std::list<MSG_POST*> list = {MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE("top|a"),
                               MSG_INFER::I::READ_LOGIC_IS_ASYNCHRONOUS("top|b")};
  opt_report_uninferred_rams(list);
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 276014u);
  EXPECT_EQ(posted[0].type, 1);
  EXPECT_EQ(posted[0].text,
            "Found 2 instances of uninferred RAM logic/IINFER_UNINFERRED_RAM_SUMMARY");
  ASSERT_EQ(posted[0].sub_messages.size(), 2u);
  EXPECT_EQ(posted[0].sub_messages[0].id, 276004u);
  EXPECT_EQ(posted[0].sub_messages[1].id, 276007u);
  EXPECT_EQ(posted[0].sub_messages[1].text,
            "RAM logic \"top|b\" is uninferred due to asynchronous read logic"
            "/IINFER_READ_LOGIC_IS_ASYNCHRONOUS");
  // The summary took the messages: the list is empty and a second report posts nothing.
  EXPECT_TRUE(list.empty());
  opt_report_uninferred_rams(list);
  EXPECT_EQ(host_record::messages().size(), 1u);
}

TEST(UninferredRamReport, EmptyListPostsNothing) {
  std::list<MSG_POST*> list;
  opt_report_uninferred_rams(list);
  EXPECT_TRUE(host_record::messages().empty());
}

TEST(UninferredRamReport, SuppressedReasonsCountButDoNotShow) {
  // Suppression hides a reason but does not lower the count: two listed messages still give "Found
  // 2 instances", while only 276012 remains as a sub-message.
  MSG_INDEX::get_default_index()->suppress(276004);
  std::list<MSG_POST*> list = {MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE("top|a"),
                               MSG_INFER::I::TOO_MANY_RAM_PORTS("top|b")};
  opt_report_uninferred_rams(list);
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].text,
            "Found 2 instances of uninferred RAM logic/IINFER_UNINFERRED_RAM_SUMMARY");
  ASSERT_EQ(posted[0].sub_messages.size(), 1u);
  EXPECT_EQ(posted[0].sub_messages[0].id, 276012u);
}

TEST(UninferredRamReport, InferencerListIsReportedOnceAndFreedOnce) {
  // Reported: the summary frees the messages; the inferencer's destructor finds an empty list.
  // Never reported: the destructor frees them. Both run clean under the address sanitizer.
  {
    auto ai = make_inferencer();
    auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
    ri->add_uninferred_ram_msg(MSG_INFER::I::RAM_HAS_LOGIC_RAMSTYLE("top|a"));
    // The dereferenced pointer is the inferencer's own list; reporting a copy would leave freed
    // messages in it for the destructor.
    opt_report_uninferred_rams(*ai->get_uninferred_ram_msg_list());
    opt_report_uninferred_rams(*ai->get_uninferred_ram_msg_list());
    EXPECT_EQ(host_record::messages().size(), 1u);
  }
  {
    auto ai = make_inferencer();
    auto* ri = dynamic_cast<OPT_RAM_INFERENCE*>(ai.get());
    ri->add_uninferred_ram_msg(MSG_INFER::I::RAM_HAS_LOGIC_RAMSTYLE("top|b"));
    EXPECT_EQ(ai->get_uninferred_ram_msg_list()->size(), 1u);
  }
  // Still the one summary from the first block: destroying an inferencer with a pending message
  // posts nothing.
  EXPECT_EQ(host_record::messages().size(), 1u);
}

}  // namespace
