// The thread pool under a limit of the address space (RLIMIT_AS). A worker thread the pool fails to
// make ends the whole process (the failure is raised inside the pool's own thread), so under a limit
// every worker is made at start-up, while the address space is still free, and their number is capped
// to what the limit leaves room for. Without a limit nothing changes.
#pragma once

namespace host_program {

// Under a limit: caps the pool's parallelism (for the rest of the process, the host's processor
// manager too) when the limit leaves no room for a thread on every processor, and starts all the
// pool's workers now. Returns the thread count in force, or 0 when the address space has no limit.
int start_threads_within_address_space();

}  // namespace host_program
