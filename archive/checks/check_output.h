// A run check shown to a person (plain lines) or to a program (one JSON object per run).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "archive/checks/run_check.h"

namespace archive {

// "RUN1: warning" and one indented line per finding, then the raw sample ranges of each
// point.
std::string CheckAsText(const RunCheck& check);

// {"run", "level", "findings": [{"level", "what", ...}], "description", "samples"}; a field
// failure adds "line", "column", "field", "text" and "error" to its finding.
nlohmann::json CheckAsJson(const RunCheck& check);

}  // namespace archive
