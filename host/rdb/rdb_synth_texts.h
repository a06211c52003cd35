// Host texts of the synthesis report: folder names, table titles and column headings.
#pragma once

// Holds report wording as inline constexpr pointers, so including files share one variable per
// text and no source file is needed for definitions. RDB_FOLDER_OBJECT compares names exactly, so
// a folder or table added under one of these texts is found again only by that same text.
inline constexpr const char* RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER = "Formal Verification";
inline constexpr const char* RDB_SYNTH_OPTIMIZATION_RESULTS = "Optimization Results";

inline constexpr const char* RDB_SYNTH_FV_SUGGESTED_RAM_INST = "RAMs Suggested for Formal Verification";
inline constexpr const char* RDB_SYNTH_FV_RAM_DESIGN_LOGIC = "RAM Design Logic";
inline constexpr const char* RDB_SYNTH_FV_RAM_TYPE = "RAM Type";
// prepare_table deletes a table by its title, so this title and the next must differ for both
// tables to stand in one folder.
inline constexpr const char* RDB_SYNTH_FV_AUTO_BLACKBOX = "Automatic Black Boxes for Formal Verification";
inline constexpr const char* RDB_SYNTH_FV_BLACKBOX = "Black Boxes for Formal Verification";
inline constexpr const char* RDB_SYNTH_FV_BLACKBOXED_ENTITY = "Black-Boxed Entity";
inline constexpr const char* RDB_SYNTH_FV_BLACKBOX_TYPE = "Black-Box Type";
inline constexpr const char* RDB_SYNTH_FV_SUGGESTED_ROM_INST = "ROMs Suggested for Formal Verification";
inline constexpr const char* RDB_SYNTH_FV_ROM_DESIGN_LOGIC = "ROM Design Logic";
inline constexpr const char* RDB_SYNTH_FV_ROM_NUMWORDS_A = "Number of Words";
inline constexpr const char* RDB_SYNTH_FV_ROM_WIDTH_A = "Width";
inline constexpr const char* RDB_SYNTH_FV_SUGGESTED_SR_INST = "Shift Registers Suggested for Formal Verification";
inline constexpr const char* RDB_SYNTH_FV_FIRST_REG_NAME = "First Register";
inline constexpr const char* RDB_SYNTH_FV_SR_NUM_TAPS = "Number of Taps";
inline constexpr const char* RDB_SYNTH_FV_SR_TAP_DIST = "Tap Distance";
// Same wording as RDB_SYNTH_FV_ROM_WIDTH_A but a separate constant, so either heading can change
// alone.
inline constexpr const char* RDB_SYNTH_FV_SR_WIDTH = "Width";
inline constexpr const char* RDB_SYNTH_REGISTERS_ADDED_FOR_PASS_THROUGH_LOGIC =
    "Registers Added for RAM Pass-Through Logic";
inline constexpr const char* RDB_SYNTH_REGISTER_NAME = "Register Name";
inline constexpr const char* RDB_SYNTH_RAM_NAME = "RAM Name";
