// The host's generic retiming database: what the retiming passes leave for the host's reports,
// kept across phases of one compile. Two light hash tables from text to integer; the first holds
// counts by name (e.g. the largest c-cycle count of each clock domain), the second is for other
// per-name values. The host keeps at most one stored database; writing replaces it by a copy.
#pragma once

#include <string>

#include "ktl_hash_lite_sys.h"

class RTM_GENERIC_DATABASE {
 public:
  using TABLE = KTL_HASH_LITE<std::string, int>;

  RTM_GENERIC_DATABASE() = default;
  RTM_GENERIC_DATABASE(const RTM_GENERIC_DATABASE&) = delete;
  RTM_GENERIC_DATABASE& operator=(const RTM_GENERIC_DATABASE&) = delete;

  TABLE& get_int_table() { return m_ints; }
  const TABLE& get_int_table() const { return m_ints; }
  TABLE& get_other_table() { return m_other; }
  const TABLE& get_other_table() const { return m_other; }

  // Copies both tables of another database into this one (entries present here are replaced).
  void copy_from(const RTM_GENERIC_DATABASE& other);

 private:
  TABLE m_ints;
  TABLE m_other;
};

// The stored database, null when none was written in this compile.
RTM_GENERIC_DATABASE* rtm_get_generic_rtm_db();
// Stores a copy of the database (writing the stored one itself changes nothing).
void rtm_write_to_generic_rtm_db(const RTM_GENERIC_DATABASE* db);
