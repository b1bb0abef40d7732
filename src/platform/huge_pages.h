#pragma once
// Huge pages for the heap only where they pay. A huge page spares the
// faults of the 512 small pages it holds, and costs zeroing 2 MiB at its
// first touch, however little of it is used. Where a fault is dear (a
// virtual machine that traps every change of the page tables: 10 µs or
// more a page) that is a good trade. Where it is cheap, a huge page costs
// more than it spares, and far more on a virtual machine whose host takes
// back what the guest has left free: the kernel hands freed 2 MiB blocks to
// the host after a few seconds, and a block taken again comes back from the
// host a small page at a time, milliseconds for the 2 MiB. The program
// measures a few first touches of small pages at its start and holds huge
// pages back where they are cheap.

namespace quillon::platform {

// Microseconds the first touch of a small page of fresh memory takes here:
// the median of a few. Allocates nothing; negative when it cannot tell.
double SmallPageTouchMicroseconds() noexcept;

// Whether huge pages pay where a first touch of a small page takes that long.
bool HugePagesPay(double small_page_touch_us) noexcept;

// Turns huge pages off for this process unless they pay (or something
// before it already turned them off: that choice stays). Called once,
// before the first allocation.
void ChooseHugePages() noexcept;

}  // namespace quillon::platform
