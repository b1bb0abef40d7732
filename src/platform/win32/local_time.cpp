/*
 * Reads the wall-clock date and time in the system's local time zone and copies them, to the whole
 * second, into a TLocalTime.
 */
#include "platform/local_time.h"

#include <windows.h>

namespace quillon::platform {

TLocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  TLocalTime time;
  time.Year = now.wYear;
  time.Month = now.wMonth;
  time.Day = now.wDay;
  time.Hour = now.wHour;
  time.Minute = now.wMinute;
  time.Second = now.wSecond;
  return time;
}

}  // namespace quillon::platform
