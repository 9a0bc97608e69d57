/*
 * Copies the system's local time field by field; wMonth already counts from 1.
 */
#include <windows.h>

#include "platform/clock.hpp"

namespace tessel::platform {

LocalTime local_now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

}  // namespace tessel::platform
