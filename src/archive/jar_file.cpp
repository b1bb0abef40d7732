#include "archive/jar_file.h"

#include <optional>
#include <string_view>

#include "archive/zip_archive.h"
#include "support/failure.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::string_view kJmodHeader{"JM\x01\x00", 4};

// The nested jars of an Android library whose classes belong to it.
bool IsLibraryJar(const std::u16string& name) {
  if (name == u"classes.jar") return true;
  constexpr std::u16string_view kLibs = u"libs/";
  return name.size() > kLibs.size() && std::u16string_view(name).substr(0, kLibs.size()) == kLibs &&
         name.find(u'/', kLibs.size()) == std::u16string::npos;
}

}  // namespace

TJavaJarFile::TJavaJarFile(std::u16string AFileName, ArchiveKind AKind)
    : FFileName(std::move(AFileName)), FKind(AKind) {}

TJavaJarFile::~TJavaJarFile() = default;

bool TJavaJarFile::GuardEntry(const std::function<void()>& AWork,
                              const std::function<void(const Exception&)>& AOnFailure) {
  try {
    AWork();
    return true;
  } catch (...) {
    AOnFailure(TCarriedError(CurrentFailure()));
  }
  return false;
}

void TJavaJarFile::Process() {
  const bool read = static_cast<bool>(FOnProcessFile);
  WalkAll(
      read,
      [this](std::uint64_t, const std::u16string& name, TAbRawEntry entry) {
        GuardEntry(
            [&] {
              TMemoryStream stream;
              InflateRawEntry(entry, stream);
              entry = TAbRawEntry();  // the stored bytes are done with
              FOnProcessFile(this, stream, name);
            },
            [&](const Exception& error) {
              if (FOnEntryFailure) FOnEntryFailure(name, error);
            });
      },
      [this](std::uint64_t, const std::u16string& name, const Exception& error) {
        if (FOnEntryFailure) FOnEntryFailure(name, error);
      });
}

void TJavaJarFile::Walk(const TJavaJarFileRawEntryEvent& AOnEntry,
                        const TJavaJarFileEntryFailureEvent& AOnFailure) {
  WalkAll(true, AOnEntry, AOnFailure);
}

void TJavaJarFile::WalkAll(bool ARead, const TJavaJarFileRawEntryEvent& AOnEntry,
                           const TJavaJarFileEntryFailureEvent& AOnFailure) {
  // Released however the walk ends, so a later walk opens the file anew.
  struct ReleaseArchive {
    std::unique_ptr<TAbZipArchive>& archive;
    ~ReleaseArchive() { archive.reset(); }
  } release{FZipFile};
  // Loaded already when ClassEntryNames came first.
  if (!FZipFile) LoadArchive();
  std::uint64_t position = 0;
  WalkArchive(*FZipFile, u"", FKind, position, ARead, AOnEntry, AOnFailure);
}

void TJavaJarFile::LoadArchive() {
  FZipFile = std::make_unique<TAbZipArchive>(FFileName);
  FZipFile->Load(FKind == ArchiveKind::Jmod ? kJmodHeader : std::string_view());
}

std::vector<std::u16string> TJavaJarFile::ClassEntryNames() {
  // Kept loaded for the walk that follows.
  if (!FZipFile) LoadArchive();
  std::vector<std::u16string> names;
  const std::function<void(const std::u16string&)> on_name = [&](const std::u16string& name) {
    names.push_back(name);
  };
  std::uint64_t position = 0;
  WalkArchive(
      *FZipFile, u"", FKind, position, true, [](std::uint64_t, const std::u16string&, TAbRawEntry) {},
      [](std::uint64_t, const std::u16string&, const Exception&) {}, &on_name);
  return names;
}

void TJavaJarFile::WalkArchive(TAbZipArchive& AArchive, const std::u16string& APrefix, ArchiveKind AKind,
                               std::uint64_t& APosition, bool ARead, const TJavaJarFileRawEntryEvent& AOnEntry,
                               const TJavaJarFileEntryFailureEvent& AOnFailure,
                               const std::function<void(const std::u16string&)>* AOnName) {
  const TAbZipItemList& items = AArchive.ItemList();
  const std::size_t count = items.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const TAbZipItem& item = items[i];
    if (item.IsDirectory()) continue;
    const std::uint64_t position = APosition++;
    const std::u16string name = APrefix + item.FileName();
    std::optional<TAbRawEntry> entry;
    std::unique_ptr<TAbZipArchive> nested;
    GuardEntry(
        [&] {
          if (!ARead) return;
          // Only the names: a class entry's name is all that is wanted.
          if (AOnName != nullptr && AKind != ArchiveKind::Aar) {
            if (!EndsWith(item.FileName(), u".class")) return;
            if (AKind == ArchiveKind::Jmod && !StartsWith(item.FileName(), u"classes/")) return;
            (*AOnName)(name);
            return;
          }
          // Decided on the name alone, so entries that are not classes are
          // never decompressed. A name with invalid characters raises here.
          const std::u16string extension = PathExtension(item.FileName());
          if (AKind == ArchiveKind::Aar && extension == u".jar" && IsLibraryJar(item.FileName())) {
            std::vector<std::uint8_t> bytes = InflateRawEntry(AArchive.ReadRawEntry(item));
            // Its entries draw on the same inflate budget as the file it came from.
            nested = std::make_unique<TAbZipArchive>(name, std::move(bytes), AArchive.Budget());
            nested->Load();
            return;
          }
          if (extension != u".class") return;
          if (AKind == ArchiveKind::Jmod && !StartsWith(item.FileName(), u"classes/")) return;
          if (AOnName != nullptr) {
            (*AOnName)(name);
            return;
          }
          // The item itself, not its name: a lookup by name would find one
          // entry for several whose names differ only in letter case.
          entry = AArchive.ReadRawEntry(item);
        },
        [&](const Exception& error) { AOnFailure(position, name, error); });
    if (entry) AOnEntry(position, name, std::move(*entry));
    if (nested)
      WalkArchive(*nested, name + u"!/", ArchiveKind::Jar, APosition, ARead, AOnEntry, AOnFailure, AOnName);
  }
}

}  // namespace quillon
