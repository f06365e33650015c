// The list of verbs.
#include "archive/verbs/verbs.h"

namespace archive {

std::vector<Verb> AddVerbs(CLI::App& tool) {
  return {
      AddAverageVerb(tool), AddVerifyVerb(tool), AddCheckVerb(tool),
      AddExportVerb(tool),  AddReportVerb(tool), AddRepairVerb(tool),
  };
}

}  // namespace archive
