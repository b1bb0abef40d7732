#include "platform/file_names.h"

#include <windows.h>

#include "platform/win32/api_path.h"

namespace quillon::platform {

bool FileNamesIgnoreCase() { return true; }

std::u16string FileNameKey(std::u16string_view name) {
  // The file systems compare names in upper case by a table of their own,
  // one character for one, the same in every language: the invariant
  // locale's mapping is that.
  const std::wstring wide = win32::Wide(name);
  std::wstring upper(wide.size(), L'\0');
  const int size = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                   upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (size <= 0) return std::u16string(name);
  upper.resize(static_cast<std::size_t>(size));
  return win32::Narrow16(upper);
}

std::u16string FileNameProblem(std::u16string_view name) {
  if (const std::u16string device = ReservedDeviceName(name); !device.empty())
    return device + u" is the name of a device here, not of a file";
  if (!name.empty() && (name.back() == u'.' || name.back() == u' '))
    return u"the system would drop the name's trailing dots and spaces";
  return {};
}

}  // namespace quillon::platform
