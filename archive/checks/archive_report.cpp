// The HTML of the archive report.
#include "archive/checks/archive_report.h"

#include <array>
#include <string>

#include "averages/averages_reader.h"
#include "plot/profile_picture.h"
#include "runfiles/code_page_437.h"
#include "runfiles/xml_text.h"

namespace archive {
namespace {

constexpr std::size_t FREQUENCY = 5;

constexpr const char* STYLE =
    "body{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;margin:24px;color:#222}"
    "h1{font-size:22px}h2{font-size:18px;margin:28px 0 8px}"
    "table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:4px 8px;"
    "text-align:left}th{background:#f0f0f0}td.number{text-align:right}"
    ".ok{color:#1d6b2a}.warning{color:#9a5b00}.error{color:#b00020}"
    ".run-body{display:flex;gap:20px;align-items:flex-start}"
    ".picture{flex:0 1 900px;min-width:0}.picture svg{width:100%;height:auto;"
    "border:1px solid #ddd}.findings{flex:1 1 300px;margin:0;padding-left:18px}"
    ".findings li{margin-bottom:4px}.level{font-weight:bold}.no-picture{color:#666}";

std::string Escape(const std::string& utf8) { return runfiles::EscapeXml(utf8); }

std::string LevelSpan(Level level) {
  std::string name(LevelName(level));
  return "<span class=\"level " + name + "\">" + name + "</span>";
}

std::string Title(const RunCheck& check) {
  if (!check.description) return "";
  std::string title = check.description->title;
  title.erase(title.find_last_not_of(' ') + 1);
  return runfiles::DecodeCodePage437(title);
}

std::string PointsCell(const RunCheck& check) {
  return check.description && check.description->countRead
             ? std::to_string(check.description->pointCount)
             : "";
}

std::string FrequencyCell(const RunCheck& check) {
  return check.description && check.description->countRead
             ? ShortestDecimal(check.description->constants[FREQUENCY]) + " Hz"
             : "";
}

// The run's profile picture, its ids made the run's own so that the page keeps each id
// once; empty when there is nothing to draw.
std::string Picture(const ReportedRun& run, std::size_t index) {
  if (run.averagesText.empty()) return "";
  averages::ParseResult parsed = averages::ParseAverages(run.averagesText);
  if (parsed.error || !plot::HasPlottablePoint(parsed.file, {})) return "";
  std::string svg = plot::RenderProfilePicture(parsed.file);
  svg.erase(0, svg.find("<svg"));
  std::string prefix = "id=\"run" + std::to_string(index + 1) + "-";
  std::string own;
  for (std::size_t at = 0;;) {
    std::size_t found = svg.find("id=\"", at);
    own += svg.substr(at, found == std::string::npos ? std::string::npos : found - at);
    if (found == std::string::npos) break;
    own += prefix;
    at = found + 4;
  }
  return own;
}

std::string Summary(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  std::array<std::size_t, 3> checked{};
  std::array<std::size_t, 3> verified{};
  for (const ReportedRun& run : runs) {
    ++checked[static_cast<std::size_t>(WorstLevel(run.check))];
    if (run.verified) ++verified[static_cast<std::size_t>(run.verified->level)];
  }
  auto counts = [](const std::array<std::size_t, 3>& by) {
    return std::to_string(by[0]) + " ok, " + std::to_string(by[1]) + " with warnings, " +
           std::to_string(by[2]) + " with errors";
  };
  std::string html = "<section id=\"summary\">\n<p>" + std::to_string(runs.size()) +
                     (runs.size() == 1 ? " run" : " runs") + ".</p>\n<p>Check: " + counts(checked) +
                     ".</p>\n";
  if (verifyAsked) html += "<p>Verify: " + counts(verified) + ".</p>\n";
  return html + "</section>\n";
}

std::string RunTable(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  std::string html =
      "<table id=\"runs\">\n<thead><tr><th>Run</th><th>Title</th><th>Points</th>"
      "<th>Frequency</th><th>Status</th>" +
      std::string(verifyAsked ? "<th>Verify</th>" : "") + "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const RunCheck& check = runs[i].check;
    html += "<tr><td><a href=\"#run-" + std::to_string(i + 1) + "\">" + Escape(check.run) +
            "</a></td><td>" + Escape(Title(check)) + "</td><td class=\"number\">" +
            PointsCell(check) + "</td><td class=\"number\">" + FrequencyCell(check) + "</td><td>" +
            LevelSpan(WorstLevel(check)) + "</td>";
    if (verifyAsked) {
      html += "<td>" +
              (runs[i].verified
                   ? LevelSpan(runs[i].verified->level) + " " + Escape(runs[i].verified->text)
                   : std::string()) +
              "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string RunSection(const ReportedRun& run, std::size_t index) {
  std::string html = "<section class=\"run\" id=\"run-" + std::to_string(index + 1) + "\">\n<h2>" +
                     Escape(run.check.run) + " " + LevelSpan(WorstLevel(run.check)) +
                     "</h2>\n<div class=\"run-body\">\n<div class=\"picture\">\n";
  std::string picture = Picture(run, index);
  html += picture.empty() ? "<p class=\"no-picture\">No profile to draw: the run has no "
                            "readable averages file.</p>\n"
                          : picture;
  html += "</div>\n<ul class=\"findings\">\n";
  if (run.verified) {
    html += "<li class=\"" + std::string(LevelName(run.verified->level)) + "\">" +
            LevelSpan(run.verified->level) + " verify: " + Escape(run.verified->text) + "</li>\n";
  }
  for (const Finding& finding : run.check.findings) {
    html += "<li class=\"" + std::string(LevelName(finding.level)) + "\">" +
            LevelSpan(finding.level) + " " + Escape(finding.what) + "</li>\n";
  }
  return html + "</ul>\n</div>\n</section>\n";
}

}  // namespace

std::string RenderArchiveReport(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Archive report</title>\n<style>" +
      std::string(STYLE) + "</style>\n</head>\n<body>\n<h1>Archive report</h1>\n";
  html += Summary(runs, verifyAsked);
  html += RunTable(runs, verifyAsked);
  for (std::size_t i = 0; i < runs.size(); ++i) html += RunSection(runs[i], i);
  return html + "</body>\n</html>\n";
}

}  // namespace archive
