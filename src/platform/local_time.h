#pragma once
// The local date and time, as the user's clock and time zone show it.

namespace quillon::platform {

struct TLocalTime {
  int Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  bool operator==(const TLocalTime&) const = default;
};

TLocalTime LocalTimeNow();

}  // namespace quillon::platform
