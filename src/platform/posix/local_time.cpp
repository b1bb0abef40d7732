#include "platform/local_time.h"

#include <ctime>

namespace quillon::platform {

TLocalTime LocalTimeNow() {
  // Asked for once a second: each call of the C library reads the time
  // zone's file again, and an archive writes thousands of units a second.
  thread_local std::time_t asked = -1;
  thread_local TLocalTime time;
  const std::time_t now = std::time(nullptr);
  if (now == asked) return time;
  asked = now;
  std::tm local{};
  time = TLocalTime();
  if (localtime_r(&now, &local) == nullptr) return time;
  time.Year = local.tm_year + 1900;
  time.Month = local.tm_mon + 1;
  time.Day = local.tm_mday;
  time.Hour = local.tm_hour;
  time.Minute = local.tm_min;
  time.Second = local.tm_sec;
  return time;
}

}  // namespace quillon::platform
