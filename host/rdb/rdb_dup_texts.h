// Host texts of the fitter's duplication report: the table name, its column headings, the status
// texts and the reasons why a driver was considered for duplication or refused.
#pragma once

extern const char* const RDB_FITTER_DUPLICATION_TABLE_NAME;

extern const char* const RDB_REC_NODE_NAME;
extern const char* const RDB_DUP_CANDIDATE_REASON_HDR;
extern const char* const RDB_DUP_STATUS_HDR;
extern const char* const RDB_TOTAL_FANOUT;
extern const char* const RDB_DUP_NUMBER_OF_DUPLICATES_HDR;
extern const char* const RDB_DUP_AVERAGE_DUPLICATE_FANOUT_HDR;

extern const char* const RDB_DUP_STATUS_ACCEPTED;
extern const char* const RDB_DUP_STATUS_REJECTED;

// Why a driver was considered.
extern const char* const RDB_DUP_REASON_DISTANCE;
extern const char* const RDB_DUP_REASON_USER_ASSIGNMENT;
extern const char* const RDB_DUP_REASON_HIGH_FANOUT;

// Why a driver was refused (besides the dont-touch reasons).
extern const char* const RDB_DUP_REJECTED_INVALID_TARGET;
extern const char* const RDB_DUP_REJECTED_LOCATION_CONSTRAINT;
extern const char* const RDB_DUP_REJECTED_MARGIN;
extern const char* const RDB_DUP_REJECTED_DRIVES_GLOBAL;
extern const char* const RDB_DUP_REJECTED_DISMISSED;

// Dont-touch reasons.
extern const char* const RDB_DUP_DT_REASON_NODE;
extern const char* const RDB_DUP_DT_REASON_OTERM;
extern const char* const RDB_DUP_DT_REASON_TIMING;
extern const char* const RDB_DUP_DT_REASON_LOCKED;
