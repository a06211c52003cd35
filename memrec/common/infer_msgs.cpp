/*
 * Builds the inference messages from one constant table of id, severity and text. Ids and types
 * are copied at compile time into two arrays, which a static object registers with the host. Each
 * factory passes an index and its arguments to build, which finds the row, checks whether an info
 * or warning is suppressed, and returns either a null form or a filled message. The index enum,
 * the table and INFER_MSG_COUNT have to change together. The debug functions at the end bypass the
 * table and take their format from the caller.
 */
#include "infer_msgs.h"

#include <array>
#include <cstdarg>

#include "cfg.h"
#include "mem_initializer.h"
#include "msg_format.h"

namespace {

// Index of each message in the table below (table order is registration order).
enum class IX {
  // The value is the row number in s_entries, so a message inserted or moved here needs its row in
  // the same place. IX::UNINFERRED_RAM_SUMMARY is 14, for example, and s_entries[14] holds id
  // 276014.
  CANT_SYNTHESIZE_INITIALIZED_RAM,
  CANT_SYNTHESIZE_DUAL_PORT_RAM,
  UNCONVERTED_LARGE_RAM,
  UNCONVERTED_LARGE_RAMS,
  RAM_UNINFERRED_DUE_TO_SIZE,
  DEVICE_FAMILY_HAS_NO_RAM,
  RAM_HAS_LOGIC_RAMSTYLE,
  READ_LOGIC_IS_ASYNCHRONOUS,
  READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS,
  UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR,
  UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR,
  UNSUPPORTED_LUMTAB_FEATURE,
  TOO_MANY_RAM_PORTS,
  MIF_NOT_SUPPORTED_FOR_STAMPEL,
  UNINFERRED_RAM_SUMMARY,
  INFER_OPTION_OFF_FOR_RAM,
  WRITE_LOGIC_IS_ASYNCHRONOUS,
  WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS,
  WRITE_LOGIC_HAS_MIXED_SIGNALS,
  RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM,
  RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM,
  RAM_SINGLE_PORT_WMIF_POWER_UP,
  RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB,
  RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK,
  RAM_PASS_THROUGH_LOGIC_NOT_CREATED,
  RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM,
  RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN,
  RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK,
  ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM,
  ORVSYNCRAM_INFERRED,
  // The two NO_ entries are warnings that an inference is disabled for formal verification; their
  // counterparts without the prefix are infos that it took place.
  NO_ORVSYNCRAM_ROM_INFERRED,
  ORVSYNCRAM_ROM_INFERRED,
  LPM_ROM_INFERRED,
  NO_ORVSHIFT_TAPS_INFERRED,
  ORVSHIFT_TAPS_INFERRED,
  ORVDPRAM_INFERRED_IN_FV_MODE,
  CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY,
  ORVSYNCRAM_INFERRED_IN_FV_MODE,
  ORVDPRAM_INFERRED,
  // The ids stop following the row number here: rows 39 to 41 hold 20219, 20223 and 21938. An id
  // must therefore be read from the table, not computed as 276000 plus the index.
  ILLEGAL_TDP_LUTRAM,
  UNINITIALIZABLE_RAM_ADDR_REG,
  INCORRECT_RAM_SECONDARY_REG,
  // Not a message: its value is the number of enumerators before it, 42, so it must stay last.
  COUNT
};

struct INFER_MSG_ENTRY {
  unsigned id;
  // build does not read this, so the message class that a factory names has to agree with it by
  // hand: a MSG_POST_TYPE_WARNING row goes with build<MSG_W>.
  MSG_POST_TYPE type;
  // Placeholders have the form %n!type!, numbered from 1 in the order of build's arguments, with s
  // for a C string and d for an int. The tail after the slash is a symbolic name whose first
  // letter repeats the severity: E, W or I.
  const char* text;
};

constexpr INFER_MSG_ENTRY s_entries[] =
    {
        {276000u, MSG_POST_TYPE_ERROR,
         "Cannot synthesize initialized RAM logic \"%1!s!\"/EINFER_CANT_SYNTHESIZE_INITIALIZED_RAM"},
        {276001u, MSG_POST_TYPE_ERROR,
         "Cannot synthesize dual-port RAM logic \"%1!s!\"/EINFER_CANT_SYNTHESIZE_DUAL_PORT_RAM"},
        {276002u, MSG_POST_TYPE_WARNING,
         "Cannot convert all sets of registers into RAM components when creating nodes; therefore, the resulting number of registers remaining in design can cause longer compilation time or result in insufficient memory to complete Mapwright/WINFER_UNCONVERTED_LARGE_RAM"},
        {276003u, MSG_POST_TYPE_ERROR,
         "Cannot convert all sets of registers into RAM components when creating nodes. The resulting number of registers remaining in design exceeds the number of registers in the device or the number specified by the assignment max_number_of_registers_from_uninferred_rams. This can cause longer compilation time or result in insufficient memory to complete Mapwright/EINFER_UNCONVERTED_LARGE_RAMS"},
        {276004u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to inappropriate RAM size/IINFER_RAM_UNINFERRED_DUE_TO_SIZE"},
        {276005u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to device family not having RAM hardware/IINFER_DEVICE_FAMILY_HAS_NO_RAM"},
        {276006u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to \"logic\" being set as ramstyle synthesis attribute/IINFER_RAM_HAS_LOGIC_RAMSTYLE"},
        {276007u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to asynchronous read logic/IINFER_READ_LOGIC_IS_ASYNCHRONOUS"},
        {276008u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to illegal secondary signals in read logic/IINFER_READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS"},
        {276009u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to unsupported read-during-write behavior/IINFER_UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR"},
        {276010u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to unsupported read-during-write behavior with byte-enable signals/IINFER_UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR"},
        {276011u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred because of a feature that is not supported by LUMTAB inference/IINFER_UNSUPPORTED_LUMTAB_FEATURE"},
        {276012u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to too many ports/IINFER_TOO_MANY_RAM_PORTS"},
        {276013u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred because MIF is not supported for the selected family/IINFER_MIF_NOT_SUPPORTED_FOR_STAMPEL"},
        {276014u, MSG_POST_TYPE_INFO,
         "Found %1!d! instances of uninferred RAM logic/IINFER_UNINFERRED_RAM_SUMMARY"},
        {276015u, MSG_POST_TYPE_INFO,
         "Auto RAM Replacement option turned off for RAM logic \"%1!s!\"/IINFER_INFER_OPTION_OFF_FOR_RAM"},
        {276016u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to asynchronous write logic/IINFER_WRITE_LOGIC_IS_ASYNCHRONOUS"},
        {276017u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to illegal secondary signals in write logic/IINFER_WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS"},
        {276018u, MSG_POST_TYPE_INFO,
         "RAM logic \"%1!s!\" is uninferred due to inconsistent secondary signals in write logic/IINFER_WRITE_LOGIC_HAS_MIXED_SIGNALS"},
        {276019u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a RAM by generating an orvdpram component to implement register logic with LUMTABs. Pass-through logic has been added./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM"},
        {276020u, MSG_POST_TYPE_WARNING,
         "Inferred RAM node \"%1!s!\" from synchronous design logic.  Pass-through logic has been added to match the read-during-write behavior of the original design./WINFER_RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM"},
        {276021u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a single-port RAM by generating orvsyncram component to implement register logic. Power-up values at the outputs of the RAM are different from the original design./WINFER_RAM_SINGLE_PORT_WMIF_POWER_UP"},
        {276022u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a RAM by generating orvdpram component to implement register logic with LUMTABs. Functionality differs from the original design./WINFER_RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB"},
        {276023u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a dual-clock RAM by generating orvdpram component to implement register logic with LUMTABs. However, functionality differs from the original design./WINFER_RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK"},
        {276024u, MSG_POST_TYPE_INFO,
         "Pass-through logic not created for RAM node \"%1!s!\"/IINFER_RAM_PASS_THROUGH_LOGIC_NOT_CREATED"},
        {276025u, MSG_POST_TYPE_WARNING,
         "Inferred RAM node \"%1!s!\" from synchronous design logic, but the read-during-write behavior of RAM does not match the read-during-write behavior of the original design/WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM"},
        {276026u, MSG_POST_TYPE_WARNING,
         "Inferred RAM node \"%1!s!\" from synchronous design logic.  The RAM node maps into an KORBAN that powers up into an unknown state/WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN"},
        {276027u, MSG_POST_TYPE_WARNING,
         "Inferred dual-clock RAM node \"%1!s!\" from synchronous design logic.  The read-during-write behavior of a dual-clock RAM is undefined and may not match the behavior of the original design./WINFER_RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK"},
        {276028u, MSG_POST_TYPE_WARNING,
         "Inferred ROM node \"%1!s!\" from synchronous logic.  The ROM output initializes to GND and may not match the power-up state of your original design./WINFER_ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM"},
        {276029u, MSG_POST_TYPE_INFO,
         "Inferred orvsyncram component from the following design logic: \"%1!s!\" /IINFER_ORVSYNCRAM_INFERRED"},
        {276030u, MSG_POST_TYPE_WARNING,
         "ROM inference for design logic %1!s! using the orvsyncram component (OPERATION_MODE=ROM, NUMWORDS_A=%2!d!, WIDTH_A=%3!d!) is disabled in formal verification mode/WINFER_NO_ORVSYNCRAM_ROM_INFERRED"},
        {276031u, MSG_POST_TYPE_INFO,
         "Inferred orvsyncram component from the following design logic: \"%1!s!\"/IINFER_ORVSYNCRAM_ROM_INFERRED"},
        {276032u, MSG_POST_TYPE_INFO,
         "Inferred lpm_rom component from the following design logic: \"%1!s!\"/IINFER_LPM_ROM_INFERRED"},
        {276033u, MSG_POST_TYPE_WARNING,
         "Shift register inference for design logic: %1!s! using the orvshift_taps component (NUMBER_OF_TAPS=%2!d!, TAP_DISTANCE=%3!d!, WIDTH=%4!d!) is disabled in formal verification mode/WINFER_NO_ORVSHIFT_TAPS_INFERRED"},
        {276034u, MSG_POST_TYPE_INFO,
         "Inferred orvshift_taps component from the following design logic: \"%1!s!\"/IINFER_ORVSHIFT_TAPS_INFERRED"},
        {276035u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a RAM by generating orvdpram component to implement register logic with LUMTABs. Expect to get an error or a mismatch for this block in the formal verification tool./WINFER_ORVDPRAM_INFERRED_IN_FV_MODE"},
        {276036u, MSG_POST_TYPE_ERROR,
         "Top level entity of a design cannot be treated as a black-box for formal verification/EINFER_CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY"},
        {276037u, MSG_POST_TYPE_WARNING,
         "Created node \"%1!s!\" as a RAM by generating orvsyncram component to implement register logic with VASK or DROBE memory block or KORBAN. Expect to get an error or a mismatch for this block in the formal verification tool./WINFER_ORVSYNCRAM_INFERRED_IN_FV_MODE"},
        {276038u, MSG_POST_TYPE_INFO,
         "Inferred orvdpram component from the following logic: \"%1!s!\" /IINFER_ORVDPRAM_INFERRED"},
        {20219u, MSG_POST_TYPE_WARNING,
         "True dual port RAM or ROM, '%1!s!', cannot be implemented as LUTRAM. Setting RAM type to 'AUTO'/WINFER_ILLEGAL_TDP_LUTRAM"},
        {20223u, MSG_POST_TYPE_WARNING,
         "Read address register '%1!s!' has been absorbed into RAM '%2!s!' and its power up value of %3!s! cannot be guaranteed./WINFER_UNINITIALIZABLE_RAM_ADDR_REG"},
        {21938u, MSG_POST_TYPE_WARNING,
         "Screening patch found an incorrect logic connection condition. Install the solution patch to avoid RAM corruption, available in the knowledge database solution: %1!s!/WINFER_INCORRECT_RAM_SECONDARY_REG"},
};
// These two checks catch a row or an enumerator added or removed on one side only. They compare
// counts, not order: two swapped rows would still compile and give each index the other's text.
static_assert(sizeof(s_entries) / sizeof(s_entries[0]) == INFER_MSG_COUNT);
static_assert(static_cast<int>(IX::COUNT) == INFER_MSG_COUNT);

// The two parallel registration tables: ids and host post types.
constexpr std::array<unsigned, INFER_MSG_COUNT> make_ids() {
  // The braces matter: before C++20 a constexpr function may not leave a local uninitialized, even
  // though the loop overwrites every element.
  std::array<unsigned, INFER_MSG_COUNT> ids{};
  for (int i = 0; i < INFER_MSG_COUNT; ++i) ids[i] = s_entries[i].id;
  return ids;
}
constexpr std::array<int, INFER_MSG_COUNT> make_types() {
  std::array<int, INFER_MSG_COUNT> types{};
  for (int i = 0; i < INFER_MSG_COUNT; ++i) types[i] = s_entries[i].type;
  return types;
}
// Both arrays are constant-initialized, so they are complete before the registrar's constructor
// runs. Element i of each describes the same message: index 14 has 276014 here and
// MSG_POST_TYPE_INFO in the types.
constexpr std::array<unsigned, INFER_MSG_COUNT> s_msg_ids = make_ids();
constexpr std::array<int, INFER_MSG_COUNT> s_msg_types = make_types();

// Constructed during static initialization for its side effect; no other code here refers to it.
// It receives two bare pointers and one length, so both arrays must have INFER_MSG_COUNT elements.
MSG_ID_REGISTRAR s_infer_msg_registrar(s_msg_ids.data(), s_msg_types.data(), INFER_MSG_COUNT);

// Maps a message class to the class that replaces it when suppressed. The general case is void,
// meaning there is no such form; MSG_E has no specialization and so falls here.
template <class MSG>
struct NULL_FORM {
  using TYPE = void;
};
template <>
struct NULL_FORM<MSG_I> {
  using TYPE = MSG_I_NULL;
};
template <>
struct NULL_FORM<MSG_W> {
  using TYPE = MSG_W_NULL;
};

// Builds message `ix`: the null form when an info or warning is suppressed, otherwise a message
// with its text filled from the arguments and its id set. Text arguments arrive as const char*,
// integers as int, matching the placeholders of the text.
template <class MSG, class... ARGS>
MSG* build(IX ix, ARGS... args) {
  // IX is a scoped enum and needs the cast to serve as an index. No bounds check follows, so
  // IX::COUNT must not be passed: it lies one past the last row.
  const INFER_MSG_ENTRY& e = s_entries[static_cast<int>(ix)];
  using NULL_MSG = typename NULL_FORM<MSG>::TYPE;
  // This has to be decided at compile time: for MSG_E the type is void, and creating a NULL_MSG
  // would not compile. Errors therefore skip the suppression check entirely.
  if constexpr (!std::is_void_v<NULL_MSG>) {
    // Asked on each build rather than once, so a changed suppression setting applies to the next
    // message. On this path the arguments are not used.
    if (MSG_INDEX::get_default_index()->is_suppressed(e.id))
      return new (MEM_ALLOC_ZERO_TAG()) NULL_MSG();
  }
  MSG* m = new (MEM_ALLOC_ZERO_TAG()) MSG();
  // String arguments point into strings held by the factory or its caller and are valid for the
  // duration of this call. Their number and order must fit the placeholders in e.text, which the
  // compiler does not verify.
  m->fill_args(e.text, args...);
  m->set_id(e.id);
  return m;
}

// The address of the knowledge-database solution that message 21938 points the user to. The
// library ships no address of its own; a site sets it.
std::string solution_link() { return cfg_get_value("infer_incorrect_ram_secondary_reg_link"); }

}  // namespace

// Shows the pattern of the factories: the nested class matches the message type given to build,
// the enumerator carries the function's name, and c_str() supplies the C string for !s!. A
// std::string passed directly would be deduced as a class object in ARGS.
MSG_E* MSG_INFER::E::CANT_SYNTHESIZE_INITIALIZED_RAM(const std::string& ram_name) {
  return build<MSG_E>(IX::CANT_SYNTHESIZE_INITIALIZED_RAM, ram_name.c_str());
}

MSG_E* MSG_INFER::E::CANT_SYNTHESIZE_DUAL_PORT_RAM(const std::string& ram_name) {
  return build<MSG_E>(IX::CANT_SYNTHESIZE_DUAL_PORT_RAM, ram_name.c_str());
}

// Warning counterpart of the error below. Both report registers that could not become RAMs, but
// the error's text adds that the device's register count or an assigned maximum is exceeded.
MSG_W* MSG_INFER::W::UNCONVERTED_LARGE_RAM() { return build<MSG_W>(IX::UNCONVERTED_LARGE_RAM); }

MSG_E* MSG_INFER::E::UNCONVERTED_LARGE_RAMS() { return build<MSG_E>(IX::UNCONVERTED_LARGE_RAMS); }

MSG_I* MSG_INFER::I::RAM_UNINFERRED_DUE_TO_SIZE(const std::string& ram_name) {
  return build<MSG_I>(IX::RAM_UNINFERRED_DUE_TO_SIZE, ram_name.c_str());
}

MSG_I* MSG_INFER::I::DEVICE_FAMILY_HAS_NO_RAM(const std::string& ram_name) {
  return build<MSG_I>(IX::DEVICE_FAMILY_HAS_NO_RAM, ram_name.c_str());
}

MSG_I* MSG_INFER::I::RAM_HAS_LOGIC_RAMSTYLE(const std::string& ram_name) {
  return build<MSG_I>(IX::RAM_HAS_LOGIC_RAMSTYLE, ram_name.c_str());
}

MSG_I* MSG_INFER::I::READ_LOGIC_IS_ASYNCHRONOUS(const std::string& ram_name) {
  return build<MSG_I>(IX::READ_LOGIC_IS_ASYNCHRONOUS, ram_name.c_str());
}

MSG_I* MSG_INFER::I::READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(const std::string& ram_name) {
  return build<MSG_I>(IX::READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS, ram_name.c_str());
}

MSG_I* MSG_INFER::I::UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR(const std::string& ram_name) {
  return build<MSG_I>(IX::UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR, ram_name.c_str());
}

// Byte-enable RAMs get their own id, 276010, so they can be suppressed separately from the plain
// read-during-write case, 276009.
MSG_I* MSG_INFER::I::UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR(
    const std::string& ram_name) {
  return build<MSG_I>(IX::UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR, ram_name.c_str());
}

MSG_I* MSG_INFER::I::UNSUPPORTED_LUMTAB_FEATURE(const std::string& ram_name) {
  return build<MSG_I>(IX::UNSUPPORTED_LUMTAB_FEATURE, ram_name.c_str());
}

MSG_I* MSG_INFER::I::TOO_MANY_RAM_PORTS(const std::string& ram_name) {
  return build<MSG_I>(IX::TOO_MANY_RAM_PORTS, ram_name.c_str());
}

MSG_I* MSG_INFER::I::MIF_NOT_SUPPORTED_FOR_STAMPEL(const std::string& ram_name) {
  return build<MSG_I>(IX::MIF_NOT_SUPPORTED_FOR_STAMPEL, ram_name.c_str());
}

// The int matches %1!d!. A count of 3 gives "Found 3 instances of uninferred RAM logic", and a
// count of 1 still reads "instances".
MSG_I* MSG_INFER::I::UNINFERRED_RAM_SUMMARY(int count) {
  return build<MSG_I>(IX::UNINFERRED_RAM_SUMMARY, count);
}

MSG_I* MSG_INFER::I::INFER_OPTION_OFF_FOR_RAM(const std::string& ram_name) {
  return build<MSG_I>(IX::INFER_OPTION_OFF_FOR_RAM, ram_name.c_str());
}

MSG_I* MSG_INFER::I::WRITE_LOGIC_IS_ASYNCHRONOUS(const std::string& ram_name) {
  return build<MSG_I>(IX::WRITE_LOGIC_IS_ASYNCHRONOUS, ram_name.c_str());
}

MSG_I* MSG_INFER::I::WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(const std::string& ram_name) {
  return build<MSG_I>(IX::WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS, ram_name.c_str());
}

MSG_I* MSG_INFER::I::WRITE_LOGIC_HAS_MIXED_SIGNALS(const std::string& ram_name) {
  return build<MSG_I>(IX::WRITE_LOGIC_HAS_MIXED_SIGNALS, ram_name.c_str());
}

// Pass-through logic has one message per target component: this one is for orvdpram built with
// LUMTABs, the next for orvsyncram.
MSG_W* MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_SINGLE_PORT_WMIF_POWER_UP(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_SINGLE_PORT_WMIF_POWER_UP, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK, node_name.c_str());
}

// An info among warnings, so a suppressed id yields MSG_I_NULL here.
MSG_I* MSG_INFER::I::RAM_PASS_THROUGH_LOGIC_NOT_CREATED(const std::string& node_name) {
  return build<MSG_I>(IX::RAM_PASS_THROUGH_LOGIC_NOT_CREATED, node_name.c_str());
}

// The general mismatch in read-during-write behavior. The two variants below cover an unknown
// power-up state in a KORBAN and the undefined read-during-write result with two clocks.
MSG_W* MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN, node_name.c_str());
}

MSG_W* MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK(const std::string& node_name) {
  return build<MSG_W>(IX::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK, node_name.c_str());
}

MSG_W* MSG_INFER::W::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(const std::string& node_name) {
  return build<MSG_W>(IX::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM, node_name.c_str());
}

MSG_I* MSG_INFER::I::ORVSYNCRAM_INFERRED(const std::string& design_logic_name) {
  return build<MSG_I>(IX::ORVSYNCRAM_INFERRED, design_logic_name.c_str());
}

// words fills NUMWORDS_A and width fills WIDTH_A. Both are int, so exchanging them would compile
// and print wrong sizes; 256 words of 8 bits must read NUMWORDS_A=256, WIDTH_A=8.
MSG_W* MSG_INFER::W::NO_ORVSYNCRAM_ROM_INFERRED(const std::string& design_logic_name, int words,
                                                int width) {
  return build<MSG_W>(IX::NO_ORVSYNCRAM_ROM_INFERRED, design_logic_name.c_str(), words, width);
}

// The text equals that of ORVSYNCRAM_INFERRED apart from a space before the slash, so the id,
// 276031 against 276029, is what tells a ROM from a RAM.
MSG_I* MSG_INFER::I::ORVSYNCRAM_ROM_INFERRED(const std::string& design_logic_name) {
  return build<MSG_I>(IX::ORVSYNCRAM_ROM_INFERRED, design_logic_name.c_str());
}

MSG_I* MSG_INFER::I::LPM_ROM_INFERRED(const std::string& design_logic_name) {
  return build<MSG_I>(IX::LPM_ROM_INFERRED, design_logic_name.c_str());
}

// The three counts follow the order of the text: 4 taps, 16 apart and 8 bits wide, print
// NUMBER_OF_TAPS=4, TAP_DISTANCE=16, WIDTH=8.
MSG_W* MSG_INFER::W::NO_ORVSHIFT_TAPS_INFERRED(const std::string& design_logic_name, int taps,
                                               int tap_distance, int width) {
  return build<MSG_W>(IX::NO_ORVSHIFT_TAPS_INFERRED, design_logic_name.c_str(), taps, tap_distance,
                      width);
}

MSG_I* MSG_INFER::I::ORVSHIFT_TAPS_INFERRED(const std::string& design_logic_name) {
  return build<MSG_I>(IX::ORVSHIFT_TAPS_INFERRED, design_logic_name.c_str());
}

// Unlike the NO_ messages, this one reports that the RAM was created all the same, and warns of an
// error or a mismatch in the verification tool.
MSG_W* MSG_INFER::W::ORVDPRAM_INFERRED_IN_FV_MODE(const std::string& node_name) {
  return build<MSG_W>(IX::ORVDPRAM_INFERRED_IN_FV_MODE, node_name.c_str());
}

MSG_E* MSG_INFER::E::CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY() {
  return build<MSG_E>(IX::CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY);
}

MSG_W* MSG_INFER::W::ORVSYNCRAM_INFERRED_IN_FV_MODE(const std::string& node_name) {
  return build<MSG_W>(IX::ORVSYNCRAM_INFERRED_IN_FV_MODE, node_name.c_str());
}

MSG_I* MSG_INFER::I::ORVDPRAM_INFERRED(const std::string& design_logic_name) {
  return build<MSG_I>(IX::ORVDPRAM_INFERRED, design_logic_name.c_str());
}

// The text says that the RAM type is being set to AUTO, but this function only builds the message
// and does not touch the RAM.
MSG_W* MSG_INFER::W::ILLEGAL_TDP_LUTRAM(const std::string& ram_name) {
  return build<MSG_W>(IX::ILLEGAL_TDP_LUTRAM, ram_name.c_str());
}

// Register, RAM and power-up value go to %1, %2 and %3 in that order. All three are strings, so
// the compiler will not notice an exchange, and the caller must turn the value into text first.
MSG_W* MSG_INFER::W::UNINITIALIZABLE_RAM_ADDR_REG(const std::string& register_name,
                                                  const std::string& ram_name,
                                                  const std::string& power_up_value) {
  return build<MSG_W>(IX::UNINITIALIZABLE_RAM_ADDR_REG, register_name.c_str(), ram_name.c_str(),
                      power_up_value.c_str());
}

MSG_W* MSG_INFER::W::INCORRECT_RAM_SECONDARY_REG() {
  // The configuration is read on each call. The temporary string lives until the end of the full
  // expression, so its c_str() stays valid while build fills the text.
  return build<MSG_W>(IX::INCORRECT_RAM_SECONDARY_REG, solution_link().c_str());
}

// Returns the message by value, unlike the table factories. It has no table id, so build's
// suppression check does not apply.
MSG_D MSG_INFER::DEBUG_MSG(MSG_D_LEVEL level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Formatting has to finish before va_end, after which ap may not be used. The resulting string
  // owns its characters and can be moved into the message.
  std::string text = msg_vformat(format, ap);
  va_end(ap);
  return MSG_D("INFER", level, std::move(text));
}

// Fixes the level at 2. The first argument selects the overload: a format string here, a level
// above.
MSG_D MSG_INFER::DEBUG_MSG(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = msg_vformat(format, ap);
  va_end(ap);
  return MSG_D("INFER", 2, std::move(text));
}

// Passes the text straight on instead of returning a message object. The argument list is handed
// over unformatted, so it must stay open until msg_local_vdebug returns.
void infer_msg_debug(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  msg_local_vdebug("INFER", 2, format, ap);
  va_end(ap);
}

void infer_msg_debug(MSG_D_LEVEL level, const char* format, ...) {
  va_list ap;
  // va_start needs the last named parameter, so format must stay directly before the ellipsis.
  va_start(ap, format);
  msg_local_vdebug("INFER", level, format, ap);
  va_end(ap);
}
