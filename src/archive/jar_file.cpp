#include "archive/jar_file.h"

#include "archive/zip_archive.h"
#include "support/paths.h"
#include "support/streams.h"

namespace quillon {

TJavaJarFile::TJavaJarFile(std::u16string AFileName) : FFileName(std::move(AFileName)) {}

TJavaJarFile::~TJavaJarFile() = default;

void TJavaJarFile::Process() {
  // Released however Process ends, so a later Process opens the file anew.
  struct ReleaseArchive {
    std::unique_ptr<TAbZipArchive>& archive;
    ~ReleaseArchive() { archive.reset(); }
  } release{FZipFile};

  FZipFile = std::make_unique<TAbZipArchive>(FFileName);
  FZipFile->Load();
  FZipFile->SetExtractToStreamHelper(
      [this](TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream) {
        ExtractEntry(Sender, Item, OutStream);
      });
  FZipFile->SetOnProcessItemFailure(
      [this](TAbZipArchive&, const TAbZipItem& Item, const Exception& Error) {
        if (FOnEntryFailure) FOnEntryFailure(Item.FileName(), Error);
      });

  const TAbZipItemList& items = FZipFile->ItemList();
  const std::size_t count = items.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const TAbZipItem& item = items[i];
    if (item.IsDirectory()) continue;
    TMemoryStream stream;
    // The item itself, not its name: a lookup by name would find one entry
    // for several whose names differ only in letter case.
    FZipFile->ExtractToStream(item, stream);
  }
}

void TJavaJarFile::ExtractEntry(TAbZipArchive& Sender, const TAbZipItem& Item, TMemoryStream& OutStream) {
  if (!FOnProcessFile) return;
  // Decided on the name alone, so entries that are not classes are never
  // decompressed. A name with invalid characters raises here.
  if (PathExtension(Item.FileName()) != u".class") return;
  UnzipToStream(Sender, Item, OutStream);
  FOnProcessFile(this, OutStream, Item.FileName());
}

}  // namespace quillon
