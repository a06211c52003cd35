// The message table: every id with its severity, text and export twin, suppression and
// registration.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cfg.h"
#include "host_record.h"
#include "infer_msg_export.h"
#include "infer_msgs.h"
#include "msg_debug.h"
#include "msg_post.h"

namespace {

// Checks the RAM inference messages against one table, cases(), which pairs each id with its
// severity letter, a builder, an optional builder for the export twin and the exact text. Three
// tests walk the whole table: one compares ids, types and texts, one looks up the registered
// types, and one suppresses all ids and posts the results. The remaining tests build single
// messages or debug lines to check suppression of one id, literal arguments and the INFER channel.
// Builders return heap objects, which the tests own through unique_ptr.
struct MSG_CASE {
  unsigned id;
  char severity;
  // A function and not a finished message, because suppression and configuration count when the
  // message is built. Each test can set those first and then get a fresh object.
  std::function<MSG_POST*()> build;
  std::function<MSG_POST*()> build_export;  // empty when the message is not exported
  // The whole of get_text(), including the slash and identifier at the end. get_display_text()
  // returns the sentence without that tail.
  const char* text;
};

// The table is built on the first call and then shared by reference for the rest of the run. Its
// order matters: the suppression test expects the posted errors in the order of their rows.
const std::vector<MSG_CASE>& cases() {
  static const std::vector<MSG_CASE> table =
      {
          {276000u, 'E',
           [] {
             // The message functions return pointers to severity-specific types, and the cast
             // brings them to the common base that the builder returns. The null entry after the
             // lambda makes an empty std::function, which marks the row as not exported.
             return static_cast<MSG_POST*>(
                 MSG_INFER::E::CANT_SYNTHESIZE_INITIALIZED_RAM("top|mem_a"));
           },
           nullptr,
           "Cannot synthesize initialized RAM logic \"top|mem_a\"/EINFER_CANT_SYNTHESIZE_INITIALIZED_RAM"},
          {276001u, 'E',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::E::CANT_SYNTHESIZE_DUAL_PORT_RAM("top|mem_a"));
           },
           [] {
             // The twin has to get the same argument as the main builder, since the first test
             // compares the two texts for equality.
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::E::CANT_SYNTHESIZE_DUAL_PORT_RAM("top|mem_a"));
           },
           "Cannot synthesize dual-port RAM logic \"top|mem_a\"/EINFER_CANT_SYNTHESIZE_DUAL_PORT_RAM"},
          {276002u, 'W',
           [] { return static_cast<MSG_POST*>(MSG_INFER::W::UNCONVERTED_LARGE_RAM()); },
           [] { return static_cast<MSG_POST*>(MSG_INFER_EXPORT::W::UNCONVERTED_LARGE_RAM()); },
           "Cannot convert all sets of registers into RAM components when creating nodes; therefore, the resulting number of registers remaining in design can cause longer compilation time or result in insufficient memory to complete Mapwright/WINFER_UNCONVERTED_LARGE_RAM"},
          {276003u, 'E',
           [] { return static_cast<MSG_POST*>(MSG_INFER::E::UNCONVERTED_LARGE_RAMS()); },
           [] { return static_cast<MSG_POST*>(MSG_INFER_EXPORT::E::UNCONVERTED_LARGE_RAMS()); },
           "Cannot convert all sets of registers into RAM components when creating nodes. The resulting number of registers remaining in design exceeds the number of registers in the device or the number specified by the assignment max_number_of_registers_from_uninferred_rams. This can cause longer compilation time or result in insufficient memory to complete Mapwright/EINFER_UNCONVERTED_LARGE_RAMS"},
          {276004u, 'I',
           [] {
             // The name is the only variable part of this text, and its quotes come from the
             // message. The argument is passed bare.
             return static_cast<MSG_POST*>(MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::RAM_UNINFERRED_DUE_TO_SIZE("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to inappropriate RAM size/IINFER_RAM_UNINFERRED_DUE_TO_SIZE"},
          {276005u, 'I',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::I::DEVICE_FAMILY_HAS_NO_RAM("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::DEVICE_FAMILY_HAS_NO_RAM("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to device family not having RAM hardware/IINFER_DEVICE_FAMILY_HAS_NO_RAM"},
          {276006u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::RAM_HAS_LOGIC_RAMSTYLE("top|mem_a")); },
           [] {
             // The quoted word logic is fixed text here, so only the first quoted part changes
             // with the argument.
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::RAM_HAS_LOGIC_RAMSTYLE("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to \"logic\" being set as ramstyle synthesis attribute/IINFER_RAM_HAS_LOGIC_RAMSTYLE"},
          {276007u, 'I',
           [] {
             // The read-side partner of 276016. The two texts differ in the words read and write,
             // so a mix-up shows in the text as well as in the id.
             return static_cast<MSG_POST*>(MSG_INFER::I::READ_LOGIC_IS_ASYNCHRONOUS("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::READ_LOGIC_IS_ASYNCHRONOUS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to asynchronous read logic/IINFER_READ_LOGIC_IS_ASYNCHRONOUS"},
          {276008u, 'I',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to illegal secondary signals in read logic/IINFER_READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS"},
          {276009u, 'I',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to unsupported read-during-write behavior/IINFER_UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR"},
          {276010u, 'I',
           [] {
             // Begins with the same sentence as 276009 and adds the byte-enable words, so a prefix
             // comparison could not tell the two apart.
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR(
                     "top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to unsupported read-during-write behavior with byte-enable signals/IINFER_UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR"},
          {276011u, 'I',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::I::UNSUPPORTED_LUMTAB_FEATURE("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::UNSUPPORTED_LUMTAB_FEATURE("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred because of a feature that is not supported by LUMTAB inference/IINFER_UNSUPPORTED_LUMTAB_FEATURE"},
          {276012u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::TOO_MANY_RAM_PORTS("top|mem_a")); },
           [] {
             return static_cast<MSG_POST*>(MSG_INFER_EXPORT::I::TOO_MANY_RAM_PORTS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to too many ports/IINFER_TOO_MANY_RAM_PORTS"},
          {276013u, 'I',
           [] {
             // The sentence speaks of the selected family only; STAMPEL appears in the identifier
             // after the slash.
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::MIF_NOT_SUPPORTED_FOR_STAMPEL("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::MIF_NOT_SUPPORTED_FOR_STAMPEL("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred because MIF is not supported for the selected family/IINFER_MIF_NOT_SUPPORTED_FOR_STAMPEL"},
          {276014u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::UNINFERRED_RAM_SUMMARY(7)); },
           [] { return static_cast<MSG_POST*>(MSG_INFER_EXPORT::I::UNINFERRED_RAM_SUMMARY(7)); },
           "Found 7 instances of uninferred RAM logic/IINFER_UNINFERRED_RAM_SUMMARY"},
          {276015u, 'I',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::I::INFER_OPTION_OFF_FOR_RAM("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::INFER_OPTION_OFF_FOR_RAM("top|mem_a"));
           },
           "Auto RAM Replacement option turned off for RAM logic \"top|mem_a\"/IINFER_INFER_OPTION_OFF_FOR_RAM"},
          {276016u, 'I',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::I::WRITE_LOGIC_IS_ASYNCHRONOUS("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::WRITE_LOGIC_IS_ASYNCHRONOUS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to asynchronous write logic/IINFER_WRITE_LOGIC_IS_ASYNCHRONOUS"},
          {276017u, 'I',
           [] {
             // The write-side partner of 276008, again with one word changed in the sentence.
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to illegal secondary signals in write logic/IINFER_WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS"},
          {276018u, 'I',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::WRITE_LOGIC_HAS_MIXED_SIGNALS("top|mem_a"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::WRITE_LOGIC_HAS_MIXED_SIGNALS("top|mem_a"));
           },
           "RAM logic \"top|mem_a\" is uninferred due to inconsistent secondary signals in write logic/IINFER_WRITE_LOGIC_HAS_MIXED_SIGNALS"},
          {276019u, 'W',
           [] {
             // The component decides which of this row and the next applies: this one names
             // orvdpram with LUMTABs, while 276020 belongs to orvsyncram and describes an inferred
             // node.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM("top|ram_b"));
           },
           "Created node \"top|ram_b\" as a RAM by generating an orvdpram component to implement register logic with LUMTABs. Pass-through logic has been added./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM"},
          {276020u, 'W',
           [] {
             // The two spaces before Pass-through are part of the expected text. The comparison is
             // exact, so closing them up here alone would fail the test.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM("top|ram_b"));
           },
           "Inferred RAM node \"top|ram_b\" from synchronous design logic.  Pass-through logic has been added to match the read-during-write behavior of the original design./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM"},
          {276021u, 'W',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_SINGLE_PORT_WMIF_POWER_UP("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_SINGLE_PORT_WMIF_POWER_UP("top|ram_b"));
           },
           "Created node \"top|ram_b\" as a single-port RAM by generating orvsyncram component to implement register logic. Power-up values at the outputs of the RAM are different from the original design./WINFER_RAM_SINGLE_PORT_WMIF_POWER_UP"},
          {276022u, 'W',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB("top|ram_b"));
           },
           "Created node \"top|ram_b\" as a RAM by generating orvdpram component to implement register logic with LUMTABs. Functionality differs from the original design./WINFER_RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB"},
          {276023u, 'W',
           [] {
             // Close to 276022 but not the same sentence: this one adds dual-clock and joins the
             // last sentence with However.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK("top|ram_b"));
           },
           "Created node \"top|ram_b\" as a dual-clock RAM by generating orvdpram component to implement register logic with LUMTABs. However, functionality differs from the original design./WINFER_RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK"},
          {276024u, 'I',
           [] {
             // An info between warnings: its post type is 1 and its identifier starts with IINFER,
             // while 276023 and 276025 have type 2 and start with WINFER.
             return static_cast<MSG_POST*>(
                 MSG_INFER::I::RAM_PASS_THROUGH_LOGIC_NOT_CREATED("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::RAM_PASS_THROUGH_LOGIC_NOT_CREATED("top|ram_b"));
           },
           "Pass-through logic not created for RAM node \"top|ram_b\"/IINFER_RAM_PASS_THROUGH_LOGIC_NOT_CREATED"},
          {276025u, 'W',
           [] {
             // This sentence has no full stop before the slash, unlike 276020, and the exact
             // comparison depends on that.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM("top|ram_b"));
           },
           "Inferred RAM node \"top|ram_b\" from synchronous design logic, but the read-during-write behavior of RAM does not match the read-during-write behavior of the original design/WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM"},
          {276026u, 'W',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN("top|ram_b"));
           },
           "Inferred RAM node \"top|ram_b\" from synchronous design logic.  The RAM node maps into an KORBAN that powers up into an unknown state/WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN"},
          {276027u, 'W',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK("top|ram_b"));
           },
           "Inferred dual-clock RAM node \"top|ram_b\" from synchronous design logic.  The read-during-write behavior of a dual-clock RAM is undefined and may not match the behavior of the original design./WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK"},
          {276028u, 'W',
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM("top|ram_b"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::W::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM("top|ram_b"));
           },
           "Inferred ROM node \"top|ram_b\" from synchronous logic.  The ROM output initializes to GND and may not match the power-up state of your original design./WINFER_ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM"},
          {276029u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::ORVSYNCRAM_INFERRED("top|rom_c")); },
           [] {
             // There is a space between the closing quote and the slash. 276031 has the same
             // sentence without that space, so the two expected texts cannot be copied from each
             // other.
             return static_cast<MSG_POST*>(MSG_INFER_EXPORT::I::ORVSYNCRAM_INFERRED("top|rom_c"));
           },
           "Inferred orvsyncram component from the following design logic: \"top|rom_c\" /IINFER_ORVSYNCRAM_INFERRED"},
          {276030u, 'W',
           [] {
             // Name, word count and width are passed in that order and end up as NUMWORDS_A=256
             // and WIDTH_A=8. The two numbers differ, so swapped arguments would show in the text.
             // The name stands without quotes in this message.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::NO_ORVSYNCRAM_ROM_INFERRED("top|rom_c", 256, 8));
           },
           nullptr,
           "ROM inference for design logic top|rom_c using the orvsyncram component (OPERATION_MODE=ROM, NUMWORDS_A=256, WIDTH_A=8) is disabled in formal verification mode/WINFER_NO_ORVSYNCRAM_ROM_INFERRED"},
          {276031u, 'I',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::I::ORVSYNCRAM_ROM_INFERRED("top|rom_c"));
           },
           [] {
             return static_cast<MSG_POST*>(
                 MSG_INFER_EXPORT::I::ORVSYNCRAM_ROM_INFERRED("top|rom_c"));
           },
           "Inferred orvsyncram component from the following design logic: \"top|rom_c\"/IINFER_ORVSYNCRAM_ROM_INFERRED"},
          {276032u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::LPM_ROM_INFERRED("top|rom_c")); },
           nullptr,
           "Inferred lpm_rom component from the following design logic: \"top|rom_c\"/IINFER_LPM_ROM_INFERRED"},
          {276033u, 'W',
           [] {
             // Three different numbers show that each one lands in its own field: 3 as
             // NUMBER_OF_TAPS, 16 as TAP_DISTANCE and 8 as WIDTH.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::NO_ORVSHIFT_TAPS_INFERRED("top|rom_c", 3, 16, 8));
           },
           nullptr,
           "Shift register inference for design logic: top|rom_c using the orvshift_taps component (NUMBER_OF_TAPS=3, TAP_DISTANCE=16, WIDTH=8) is disabled in formal verification mode/WINFER_NO_ORVSHIFT_TAPS_INFERRED"},
          {276034u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::ORVSHIFT_TAPS_INFERRED("top|rom_c")); },
           nullptr,
           "Inferred orvshift_taps component from the following design logic: \"top|rom_c\"/IINFER_ORVSHIFT_TAPS_INFERRED"},
          {276035u, 'W',
           [] {
             return static_cast<MSG_POST*>(MSG_INFER::W::ORVDPRAM_INFERRED_IN_FV_MODE("top|ram_b"));
           },
           nullptr,
           "Created node \"top|ram_b\" as a RAM by generating orvdpram component to implement register logic with LUMTABs. Expect to get an error or a mismatch for this block in the formal verification tool./WINFER_ORVDPRAM_INFERRED_IN_FV_MODE"},
          {276036u, 'E',
           [] { return static_cast<MSG_POST*>(MSG_INFER::E::CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY()); },
           nullptr,
           "Top level entity of a design cannot be treated as a black-box for formal verification/EINFER_CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY"},
          {276037u, 'W',
           [] {
             // Differs from 276035 in the component and in the memory named: orvsyncram with VASK,
             // DROBE or KORBAN here, orvdpram with LUMTABs there.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::ORVSYNCRAM_INFERRED_IN_FV_MODE("top|ram_b"));
           },
           nullptr,
           "Created node \"top|ram_b\" as a RAM by generating orvsyncram component to implement register logic with VASK or DROBE memory block or KORBAN. Expect to get an error or a mismatch for this block in the formal verification tool./WINFER_ORVSYNCRAM_INFERRED_IN_FV_MODE"},
          {276038u, 'I',
           [] { return static_cast<MSG_POST*>(MSG_INFER::I::ORVDPRAM_INFERRED("top|rom_c")); },
           [] {
             // The six rows before this one have no twin, but this one does and counts towards the
             // exported total. Its text has the same space before the slash as 276029.
             return static_cast<MSG_POST*>(MSG_INFER_EXPORT::I::ORVDPRAM_INFERRED("top|rom_c"));
           },
           "Inferred orvdpram component from the following logic: \"top|rom_c\" /IINFER_ORVDPRAM_INFERRED"},
          {20219u, 'W',
           [] { return static_cast<MSG_POST*>(MSG_INFER::W::ILLEGAL_TDP_LUTRAM("top|mem_a")); },
           nullptr,
           "True dual port RAM or ROM, 'top|mem_a', cannot be implemented as LUTRAM. Setting RAM type to 'AUTO'/WINFER_ILLEGAL_TDP_LUTRAM"},
          {20223u, 'W',
           [] {
             // The arguments are register, RAM and power-up value, and the value is passed as a
             // string. This text puts single quotes around the names, and none around the value.
             return static_cast<MSG_POST*>(
                 MSG_INFER::W::UNINITIALIZABLE_RAM_ADDR_REG("top|raddr[0]", "top|mem_a", "1"));
           },
           nullptr,
           "Read address register 'top|raddr[0]' has been absorbed into RAM 'top|mem_a' and its power up value of 1 cannot be guaranteed./WINFER_UNINITIALIZABLE_RAM_ADDR_REG"},
          {21938u, 'W',
           [] { return static_cast<MSG_POST*>(MSG_INFER::W::INCORRECT_RAM_SECONDARY_REG()); },
           nullptr,
           "Screening patch found an incorrect logic connection condition. Install the solution patch to avoid RAM corruption, available in the knowledge database solution: LINK/WINFER_INCORRECT_RAM_SECONDARY_REG"},
      };
  return table;
}

int post_type(char severity) { return severity == 'E' ? 0 : severity == 'I' ? 1 : 2; }

TEST(InferMsgs, EveryMessageHasItsIdSeverityAndText) {
  // Has to come before the builders run, because the text of 21938 contains this configured value.
  // The expected text in the table therefore says LINK.
  cfg_set_value("infer_incorrect_ram_secondary_reg_link", "LINK");
  // The total is 39 consecutive ids from 276000 to 276038 plus 20219, 20223 and 21938. A new row
  // means changing this number.
  ASSERT_EQ(cases().size(), 42u);
  int exported = 0;
  for (const MSG_CASE& c : cases()) {
    // Adds the id to any failure reported in this pass of the loop, since the checks below do not
    // name their row.
    SCOPED_TRACE(c.id);
    std::unique_ptr<MSG_POST> m(c.build());
    EXPECT_FALSE(m->is_null());
    EXPECT_EQ(m->get_id(), c.id);
    EXPECT_EQ(m->get_type(), post_type(c.severity));
    EXPECT_EQ(m->get_text(), c.text);
    // The text was already compared with the row, so this checks the row against itself: severity
    // E asks for /EINFER_ in the text, and a wrong letter in the table is noticed.
    std::string suffix = std::string("/") + c.severity + "INFER_";
    EXPECT_NE(m->get_text().find(suffix), std::string::npos);
    if (c.build_export) {
      ++exported;
      std::unique_ptr<MSG_POST> e(c.build_export());
      EXPECT_EQ(e->get_id(), m->get_id());
      EXPECT_EQ(e->get_type(), m->get_type());
      EXPECT_EQ(e->get_text(), m->get_text());
    }
  }
  // Eleven of the 42 rows have no twin: 276000, 276030, 276032 to 276037, 20219, 20223 and 21938.
  // Without the count, a twin lost from the table would just be skipped above.
  EXPECT_EQ(exported, 31);
}

TEST(InferMsgs, AllIdsAreRegisteredAtLoadWithTheirPostTypes) {
  // No builder is called here, so the types have to be known to the registrar without this test
  // creating a message.
  for (const MSG_CASE& c : cases())
    EXPECT_EQ(MSG_ID_REGISTRAR::registered_type(c.id), post_type(c.severity)) << c.id;
  EXPECT_TRUE(host_record::errors().empty());
}

TEST(InferMsgs, SuppressedInfosAndWarningsAreNullErrorsNever) {
  // All ids are suppressed before the first message is built. Tests further down expect 276012 and
  // 20223 to be unsuppressed, so this state must not carry over to them when they run in the same
  // process.
  for (const MSG_CASE& c : cases()) MSG_INDEX::get_default_index()->suppress(c.id);
  for (const MSG_CASE& c : cases()) {
    SCOPED_TRACE(c.id);
    std::unique_ptr<MSG_POST> m(c.build());
    if (c.severity == 'E') {
      // Suppression does not reach errors: the object is a normal one and its full text is still
      // formatted.
      EXPECT_FALSE(m->is_null());
      EXPECT_EQ(m->get_text(), c.text);
    } else {
      // Suppressed does not mean a null pointer. The builder still returns an object that knows
      // its type and can be posted, so callers need no check of their own.
      EXPECT_TRUE(m->is_null());
      EXPECT_EQ(m->get_type(), post_type(c.severity));
      EXPECT_EQ(m->get_text(), "");  // nothing formatted
    }
    if (c.build_export) {
      std::unique_ptr<MSG_POST> e(c.build_export());
      // The twin has the same id, so suppressing that id has to treat both alike.
      EXPECT_EQ(e->is_null(), m->is_null());
    }
    // Called on suppressed messages too, which must leave no trace in the host record. Twins are
    // not posted, so an error appears there once.
    m->post();
  }
  // Only the four errors reach the host.
  std::vector<unsigned> posted;
  // Ids are collected in the order of posting, and the vector comparison below therefore also
  // catches a wrong order or a message posted twice.
  for (const auto& p : host_record::messages()) posted.push_back(p.id);
  EXPECT_EQ(posted, (std::vector<unsigned>{276000u, 276001u, 276003u, 276036u}));
}

TEST(InferMsgs, SuppressingOneIdLeavesTheOthers) {
  MSG_INDEX::get_default_index()->suppress(276004);
  std::unique_ptr<MSG_I> size(MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE("r"));
  // A suppressed info has a type of its own, MSG_I_NULL, which is still held through a MSG_I
  // pointer. That is why the message function's return type need not change.
  EXPECT_NE(dynamic_cast<MSG_I_NULL*>(size.get()), nullptr);
  // Same severity but another id, which shows that suppression goes by id and not by kind of
  // message.
  std::unique_ptr<MSG_I> other(MSG_INFER::I::TOO_MANY_RAM_PORTS("r"));
  EXPECT_FALSE(other->is_null());
  EXPECT_EQ(other->get_id(), 276012u);
}

TEST(InferMsgs, NamesAreNotScannedForPlaceholders) {
  // The first argument looks like a placeholder for the second one. If the filled-in text were
  // scanned again, the register name would turn into mem; instead it and the %d must appear
  // exactly as passed.
  std::unique_ptr<MSG_W> m(MSG_INFER::W::UNINITIALIZABLE_RAM_ADDR_REG("%2!s!", "mem", "%d"));
  EXPECT_EQ(
      m->get_display_text(),
      "Read address register '%2!s!' has been absorbed into RAM 'mem' and its power up value of %d cannot be guaranteed.");
}

TEST(InferMsgs, DebugLinesGoToTheInferChannelAtTheirLevel) {
  // No level has been set for the channel yet, so this line is dropped. The call without a level
  // counts as level 2.
  infer_msg_debug("at two %d", 2);
  MSG_D::set_channel_level("INFER", 2);
  infer_msg_debug("at two %d", 2);
  // Level 3 is above the channel's 2, so this line is dropped for good: raising the level
  // afterwards does not bring it back.
  infer_msg_debug(3, "at three %s", "x");
  MSG_D::set_channel_level("INFER", 3);
  infer_msg_debug(3, "at three %s", "y");
  auto lines = host_record::debug_lines("INFER");
  // Two of the four calls leave a line: the second one at level 2 and the last one at level 3.
  // Fatal on failure, because the lines are indexed next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_EQ(lines[0].text, "at two 2");
  EXPECT_EQ(lines[1].level, 3);
  EXPECT_EQ(lines[1].text, "at three y");
}

TEST(InferMsgs, DebugMessagesAreBoundToTheInferChannel) {
  // Without a leading number the message gets level 2. Building it formats the text but prints
  // nothing until print() is called.
  MSG_D d = MSG_INFER::DEBUG_MSG("ram %s", "a");
  EXPECT_EQ(d.get_channel(), "INFER");
  EXPECT_EQ(d.get_level(), 2);
  EXPECT_EQ(d.get_text(), "ram a");
  // A leading integer is taken as the level and not as a format argument, so the 4 is what fills
  // the %d.
  MSG_D d3 = MSG_INFER::DEBUG_MSG(3, "n=%d", 4);
  EXPECT_EQ(d3.get_level(), 3);
  MSG_D::set_channel_level("INFER", 2);
  // The result tells whether the line went out: level 2 passes a channel set to 2, level 3 does
  // not. The single recorded line below confirms it.
  EXPECT_TRUE(d.print());
  EXPECT_FALSE(d3.print());
  ASSERT_EQ(host_record::debug_lines("INFER").size(), 1u);
}

}  // namespace
