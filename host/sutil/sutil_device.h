// The device of a compilation as the synthesis passes query it, made from the facade's device
// description (a copy: selecting a concrete device for an automatic choice changes only this object).
#pragma once

#include <string>

#include "cmp_facade.h"

struct SUTIL_DEVICE_BASIC_INFO {
  DEV_FAMILY_ENUM family = 0;
  std::string name;
};

class SUTIL_DEVICE {
 public:
  explicit SUTIL_DEVICE(const CMP_FACADE* facade);
  explicit SUTIL_DEVICE(const SUTIL_DEVICE_DESCRIPTION& description);

  // Count of a resource by resource number; -1 when unknown.
  int get_resource_count(DEV_ELEMENT_ENUM element) const;
  // The device has a non-zero count of it.
  bool has_resource(DEV_ELEMENT_ENUM element) const { return get_resource_count(element) > 0; }
  bool is_auto_device() const { return m_device.is_auto; }
  // Makes an automatic choice concrete: the last (largest) of its choices. False (and nothing
  // changes) when there is none to choose.
  bool select_last_auto_device();
  bool is_legal_family() const { return m_device.legal_family; }
  bool is_device_info_legal() const { return m_device.legal_info; }
  const SUTIL_DEVICE_BASIC_INFO* get_basic_info() const { return &m_basic; }
  DEV_FAMILY_ENUM get_family() const { return m_device.family; }
  const std::string& get_user_name() const { return m_device.name; }

 private:
  SUTIL_DEVICE_DESCRIPTION m_device;
  SUTIL_DEVICE_BASIC_INFO m_basic;
};

// Whether device resources may be used for a family (true unless a test turns it off).
bool sutil_device_resources_can_be_used(DEV_FAMILY_ENUM family);
void sutil_set_device_resources_can_be_used(DEV_FAMILY_ENUM family, bool on);
// Whether structured-ASIC migration to `companion_family` is enabled on the facade.
bool sutil_stampel_migration_enabled(const CMP_FACADE* facade, DEV_FAMILY_ENUM companion_family);
// A new device (the caller owns it) for the facade's companion: the companion description of the
// lowest-numbered family with migration enabled; null when there is none.
SUTIL_DEVICE* sutil_get_companion_device_for_stampel(const CMP_FACADE* facade);
