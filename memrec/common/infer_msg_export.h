// The exported message factories: the host's synthesis step builds inference messages through
// these. Each returns exactly what its MSG_INFER twin returns.
#pragma once

#include <string>

#include "msg_post.h"

// Offers the host a subset of the MSG_INFER factories under the same names, grouped by severity:
// the letter of the nested class matches the returned message type. Each factory takes only the
// values its text needs, such as a RAM or node name or a count, and hands back the message object.
// Formal-verification and shift-register messages are not among them.
class MSG_INFER_EXPORT {
 public:
  // Errors have no suppressed form, so these yield a real message whatever the suppression
  // settings are.
  class E {
   public:
    static MSG_E* CANT_SYNTHESIZE_DUAL_PORT_RAM(const std::string& ram_name);
    static MSG_E* UNCONVERTED_LARGE_RAMS();
  };
  // If the message's id is suppressed, the pointer refers to a MSG_I_NULL object instead of a
  // filled message.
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
    // Takes a number, where its neighbours take a name, because the text reports how many RAMs
    // were left uninferred.
    static MSG_I* UNINFERRED_RAM_SUMMARY(int count);
    static MSG_I* INFER_OPTION_OFF_FOR_RAM(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_IS_ASYNCHRONOUS(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_HAS_ILLEGAL_SECONDARY_SIGNALS(const std::string& ram_name);
    static MSG_I* WRITE_LOGIC_HAS_MIXED_SIGNALS(const std::string& ram_name);
    static MSG_I* RAM_PASS_THROUGH_LOGIC_NOT_CREATED(const std::string& node_name);
    static MSG_I* ORVSYNCRAM_INFERRED(const std::string& design_logic_name);
    static MSG_I* ORVSYNCRAM_ROM_INFERRED(const std::string& design_logic_name);
    static MSG_I* ORVDPRAM_INFERRED(const std::string& design_logic_name);
  };
  // As with infos, a suppressed id gives the null form, here MSG_W_NULL.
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
  };
};
