#include "app/Conversions.h"
#include "app/Modes.h"
#include "console/Console.h"
#include "platform/Paths.h"
#include "search/FileSearch.h"

namespace zorvik {

bool RunDirectoryMode(const RunSettings& Settings, std::ostream& Out) {
  const ConversionKind kind = ConversionFor(Settings.ConvertDirection);
  TFileSearch search;
  search.Recursive = Settings.RecursiveSearch;
  StatusLine status(Out);
  const std::string mask = AddTrailingDelimiter(Settings.ParamList[0]) + "*" + kind.SourceExt;
  while (search.NextFile(mask)) {
    const std::string& found = search.FoundFile;
    status.Show(found + "...");
    // The found name lies below the source directory: mirror it below the
    // destination directory.
    const std::string relative = found.substr(Settings.SourceDir.size());
    const std::string destination = ChangeExtension(Settings.DestDir + relative, kind.TargetExt);
    if (!kind.Convert(found, destination, Settings, Out)) status.KeepShown();
  }
  return true;
}

}  // namespace zorvik
