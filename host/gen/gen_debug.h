// Build flavour of the host: a customer build turns some consistency checks of the optimiser into
// soft refusals. The stand-in is a developer build unless a test says otherwise.
#pragma once

// Host choice: false unless set; host_test::reset() sets it back to false.
bool gen_debug_is_customer_build();
void gen_debug_set_customer_build(bool on);
