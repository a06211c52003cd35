/*
 * Defines the report strings that the matching header declares extern, so that users of a text
 * share one pointer and one spelling. A const object at namespace scope has internal linkage by
 * default; the header's extern declarations, included first, are what make these definitions
 * visible to other files.
 */
#include "rdb_dup_texts.h"

// Initialised from a literal, so the pointer is set before any dynamic initialiser runs and may be
// used from one in another file.
const char* const RDB_FITTER_DUPLICATION_TABLE_NAME = "Fanout Duplication";

const char* const RDB_REC_NODE_NAME = "Node";
const char* const RDB_DUP_CANDIDATE_REASON_HDR = "Considered Because";
const char* const RDB_DUP_STATUS_HDR = "Status";
const char* const RDB_TOTAL_FANOUT = "Total Fanout";
const char* const RDB_DUP_NUMBER_OF_DUPLICATES_HDR = "Number of Duplicates";
const char* const RDB_DUP_AVERAGE_DUPLICATE_FANOUT_HDR = "Average Fanout per Duplicate";

const char* const RDB_DUP_STATUS_ACCEPTED = "Accepted";
const char* const RDB_DUP_STATUS_REJECTED = "Rejected";

const char* const RDB_DUP_REASON_DISTANCE = "Widely spread loads";
const char* const RDB_DUP_REASON_USER_ASSIGNMENT = "User assignment";
const char* const RDB_DUP_REASON_HIGH_FANOUT = "High fanout";

const char* const RDB_DUP_REJECTED_INVALID_TARGET = "Not a valid duplication target";
const char* const RDB_DUP_REJECTED_LOCATION_CONSTRAINT = "Has a location constraint";
const char* const RDB_DUP_REJECTED_MARGIN = "Timing margin is large enough";
const char* const RDB_DUP_REJECTED_DRIVES_GLOBAL = "Drives a global signal";
const char* const RDB_DUP_REJECTED_DISMISSED = "No duplicate was made";

const char* const RDB_DUP_DT_REASON_NODE = "Atom is dont-touch";
const char* const RDB_DUP_DT_REASON_OTERM = "Output is dont-touch";
const char* const RDB_DUP_DT_REASON_TIMING = "Atom is timing dont-touch";
const char* const RDB_DUP_DT_REASON_LOCKED = "Atom is locked";
