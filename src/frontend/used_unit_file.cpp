/*
 * Reads a --uses unit file in 64 KiB chunks through a TUnitReader. It stops at the reader's first
 * fault, at end of file, or once the bytes read pass kMaxUsedUnitBytes. Declarations are returned
 * only when the reader accepts the file; otherwise Problem says why.
 */
#include "frontend/used_unit_file.h"

#include <memory>

#include "platform/file.h"
#include "support/format.h"

namespace quillon {

TUsedUnitFile ReadUsedUnitFile(const std::u16string& APath, const std::u16string& AUnitName) {
  TUsedUnitFile result;
  platform::TSystemError error;
  platform::TFile file = platform::TFile::OpenWithoutWaiting(APath, error);
  // An error that NamesNothing leaves both Problem and Declarations empty, which callers take to
  // mean no such file.
  if (error) {
    if (!error.NamesNothing()) result.Problem = u"cannot be opened (" + error.Message() + u")";
    return result;
  }
  if (!file.IsRegular()) {
    result.Problem = u"is not a regular file";
    return result;
  }
  const auto too_large = [&] {
    result.Problem = u"is larger than any unit Quillon writes (more than ";
    AppendDecimal(result.Problem, static_cast<std::int64_t>(kMaxUsedUnitBytes));
    result.Problem.append(u" bytes)");
  };
  if (static_cast<std::uint64_t>(file.Size()) > kMaxUsedUnitBytes) {
    too_large();
    return result;
  }

  TUnitReader reader(AUnitName);
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  const auto chunk = std::make_unique<char[]>(kChunk);
  std::uint64_t total = 0;
  while (reader.Fault().empty()) {
    const std::int64_t got = file.ReadNext(chunk.get(), kChunk, error);
    if (got < 0) {
      result.Problem = u"cannot be read (" + error.Message() + u")";
      return result;
    }
    if (got == 0) break;
    // It may grow while it is read.
    total += static_cast<std::uint64_t>(got);
    if (total > kMaxUsedUnitBytes) {
      too_large();
      return result;
    }
    reader.Feed({chunk.get(), static_cast<std::size_t>(got)});
  }
  reader.Finish();
  // Uses is kept even from a refused file, so RunUnitMode can still refuse two units that use each
  // other.
  if (reader.UsesRead()) result.Uses = reader.Uses();
  if (reader.Accepted()) result.Declarations = reader.TakeDeclarations();
  else result.Problem = u"is not a unit as Quillon writes it (" + reader.Fault() + u")";
  return result;
}

}  // namespace quillon
