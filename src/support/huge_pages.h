#pragma once
// Huge pages for the heap only where a run is long enough to gain from
// them. A huge page is zeroed whole, 2 MiB, at its first touch; on a virtual
// machine whose host hands back the guest's free memory, each of those is a
// fresh 2 MiB for the host too, milliseconds. An archive run saves hundreds
// of page faults by them; a run on one class file needs a fraction of one.
// The program starts with them held back and lets them be once it knows it
// converts an archive.

namespace quillon {

// Turns huge pages off for this process, unless something before it already
// had (that choice then stays for the run). Called once, before the first
// allocation.
void HoldBackHugePages() noexcept;

// Turns them on again if HoldBackHugePages turned them off; otherwise does
// nothing.
void AllowHugePages() noexcept;

}  // namespace quillon
