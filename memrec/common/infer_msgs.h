// The user-visible messages of memory inference. Each factory builds one host message with its
// fixed id and its text with the arguments filled in; the caller owns the result until it posts it,
// hands it to the host's message list or attaches it to another message. An info or warning whose
// id the user suppressed comes back as the null form of its severity (posting it shows nothing);
// errors are never suppressed. The ids are registered with the host while the library is loaded.
#pragma once

#include <string>

#include "msg_debug.h"
#include "msg_post.h"

// A debug format whose conversions do not match their arguments (an int given to "%ld", ...) is a
// compile error wherever this header is seen, so no format reads an argument of another size.
#pragma GCC diagnostic error "-Wformat"

class MSG_INFER {
 public:
  class E {
   public:
    static MSG_E* CANT_SYNTHESIZE_INITIALIZED_RAM(const std::string& ram_name);
    static MSG_E* CANT_SYNTHESIZE_DUAL_PORT_RAM(const std::string& ram_name);
    static MSG_E* UNCONVERTED_LARGE_RAMS();
    static MSG_E* CANNOT_BLACK_BOX_TOP_LEVEL_ENTITY();
  };
  class I {
   public:
    static MSG_I* RAM_UNINFERRED_DUE_TO_SIZE(const std::string& ram_name);
    static MSG_I* DEVICE_FAMILY_HAS_NO_RAM(const std::string& ram_name);
    static MSG_I* RAM_HAS_LOGIC_RAMSTYLE(const std::string& ram_name);
    static MSG_I* READ_LOGIC_IS_ASYNCHRONOUS(const std::string& ram_name);
    static MSG_I* READ_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(const std::string& ram_name);
    static MSG_I* UNSUPPORTED_READ_DURING_WRITE_BEHAVIOR(const std::string& ram_name);
    static MSG_I* UNSUPPORTED_BYTE_ENABLE_READ_DURING_WRITE_BEHAVIOR(const std::string& ram_name);
    static MSG_I* UNSUPPORTED_LUMTAB_FEATURE(const std::string& ram_name);
    static MSG_I* TOO_MANY_RAM_PORTS(const std::string& ram_name);
    static MSG_I* MIF_NOT_SUPPORTED_FOR_STAMPEL(const std::string& ram_name);
    static MSG_I* UNINFERRED_RAM_SUMMARY(int count);
    static MSG_I* INFER_OPTION_OFF_FOR_RAM(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_IS_ASYNCHRONOUS(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_HAS_MIXED_SIGNALS(const std::string& ram_name);
    static MSG_I* RAM_PASS_THROUGH_LOGIC_NOT_CREATED(const std::string& node_name);
    static MSG_I* ORVSYNCRAM_INFERRED(const std::string& design_logic_name);
    static MSG_I* ORVSYNCRAM_ROM_INFERRED(const std::string& design_logic_name);
    static MSG_I* LPM_ROM_INFERRED(const std::string& design_logic_name);
    static MSG_I* ORVSHIFT_TAPS_INFERRED(const std::string& design_logic_name);
    static MSG_I* ORVDPRAM_INFERRED(const std::string& design_logic_name);
  };
  class W {
   public:
    static MSG_W* UNCONVERTED_LARGE_RAM();
    static MSG_W* RAM_PASS_THROUGH_LOGIC_INSERTED_ORVDPRAM(const std::string& node_name);
    static MSG_W* RAM_PASS_THROUGH_LOGIC_INSERTED_ORVSYNCRAM(const std::string& node_name);
    static MSG_W* RAM_SINGLE_PORT_WMIF_POWER_UP(const std::string& node_name);
    static MSG_W* RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB(const std::string& node_name);
    static MSG_W* RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK(const std::string& node_name);
    static MSG_W* RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(const std::string& node_name);
    static MSG_W* RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN(const std::string& node_name);
    static MSG_W* RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK(const std::string& node_name);
    static MSG_W* ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(const std::string& node_name);
    static MSG_W* NO_ORVSYNCRAM_ROM_INFERRED(const std::string& design_logic_name, int words,
                                             int width);
    static MSG_W* NO_ORVSHIFT_TAPS_INFERRED(const std::string& design_logic_name, int taps,
                                            int tap_distance, int width);
    static MSG_W* ORVDPRAM_INFERRED_IN_FV_MODE(const std::string& node_name);
    static MSG_W* ORVSYNCRAM_INFERRED_IN_FV_MODE(const std::string& node_name);
    static MSG_W* ILLEGAL_TDP_LUTRAM(const std::string& ram_name);
    static MSG_W* UNINITIALIZABLE_RAM_ADDR_REG(const std::string& register_name,
                                               const std::string& ram_name,
                                               const std::string& power_up_value);
    static MSG_W* INCORRECT_RAM_SECONDARY_REG();
  };

  // Debug messages bound to the channel "INFER" (level 2 for the second form).
  static MSG_D DEBUG_MSG(MSG_D_LEVEL level, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static MSG_D DEBUG_MSG(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// Number of message ids the library registers.
constexpr int INFER_MSG_COUNT = 42;

// Prints a line on the debug channel "INFER" at level 2, or at the given level; only when the host
// has the channel enabled at that level.
void infer_msg_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void infer_msg_debug(MSG_D_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
