// The HTML of the archive report.
#include "archive/checks/archive_report.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "averages/averages_reader.h"
#include "plot/profile_picture.h"
#include "runfiles/code_page_437.h"
#include "runfiles/description_reader.h"
#include "runfiles/xml_text.h"

namespace archive {
namespace {

// Builds HTML pages by appending strings; the renderers receive the whole list of runs and cut
// pages from it as index ranges. RenderArchiveReport writes one document, while RenderArchiveIndex
// and RenderArchivePage spread the runs over several and must be given the same runs, order and
// pageNames to agree. RunTable and Sections take the same range, and a run's place in the whole
// list, plus one, is the anchor that ties its row to its section. Averages text is parsed in
// Drawable, drawn by the plot functions and embedded through Inline.
constexpr const char* STYLE =
    "body{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;margin:24px;color:#222}"
    "h1{font-size:22px}h2{font-size:18px;margin:28px 0 8px}"
    "table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:4px 8px;"
    "text-align:left}th{background:#f0f0f0}td.number{text-align:right}"
    ".ok{color:#1d6b2a}.warning{color:#9a5b00}.error{color:#b00020}"
    ".run-body{display:flex;gap:20px;align-items:flex-start}"
    ".picture{flex:0 1 900px;min-width:0}.picture svg,.overlay svg{width:100%;height:auto;"
    "border:1px solid #ddd}.overlay{max-width:1100px}.findings{flex:1 1 "
    "300px;margin:0;padding-left:18px}"
    ".findings li{margin-bottom:4px}.level{font-weight:bold}.no-picture{color:#666}"
    ".bar{display:inline-block;height:12px;background:currentColor}nav{margin:8px 0}";

// Text from the runs as page text: bytes that are not UTF-8 and control characters become
// U+FFFD, so that the page holds neither.
std::string Escape(const std::string& text) { return runfiles::NameToXml(text); }

// A file name beside the page as a link: every byte but the unreserved ones percent-encoded,
// so that a blank, "#" or "?" in the name is no part of the link's syntax.
std::string Href(const std::string& name) {
  constexpr const char* HEX = "0123456789ABCDEF";
  std::string href;
  for (char byte : name) {
    // Where char is signed, a byte above 127 would be negative and its shift would index outside
    // HEX. As unsigned, 0xE9 becomes "%E9".
    auto c = static_cast<unsigned char>(byte);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    // A slash is encoded too, as "%2F", so the name stays a single path segment relative to the
    // page.
    href +=
        plain ? std::string(1, static_cast<char>(c)) : std::string{'%', HEX[c >> 4], HEX[c & 15]};
  }
  return href;
}

constexpr const char* PAGE_END = "</body>\n</html>\n";

// The title goes in as it is, without escaping; the callers here pass fixed words and numbers. The
// policy has to allow inline styles, because both STYLE and the bar widths in Histogram depend on
// them.
std::string PageHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         title + "</title>\n<style>" + std::string(STYLE) + "</style>\n</head>\n<body>\n";
}

// The runs of a page: [first, end) of the runs in order.
std::pair<std::size_t, std::size_t> PageRuns(std::size_t runs, std::size_t page) {
  // Pages count from 0. With 450 runs, page 2 is [400, 450): the end is clamped to the number of
  // runs but the start is not, so the page must exist.
  std::size_t begin = page * RUNS_PER_PAGE;
  return {begin, std::min(runs, begin + RUNS_PER_PAGE)};
}

// The level's name is both the visible text and a CSS class, so the selectors in STYLE have to
// match what LevelName returns.
std::string LevelSpan(Level level) {
  std::string name(LevelName(level));
  return "<span class=\"level " + name + "\">" + name + "</span>";
}

std::string Title(const RunCheck& check) {
  if (!check.description) return "";
  std::string title = check.description->title;
  // For a title of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole title
  // is erased.
  title.erase(title.find_last_not_of(' ') + 1);
  return runfiles::DecodeCodePage437(title);
}

// The cell stays blank unless the count was read, so that a value which was not read is not shown
// as a real one. FrequencyCell follows the same rule.
std::string PointsCell(const RunCheck& check) {
  return check.description && check.description->countRead
             ? std::to_string(check.description->pointCount)
             : "";
}

std::string FrequencyCell(const RunCheck& check) {
  return check.description && check.description->countRead
             ? ShortestDecimal(check.description->constants[runfiles::FREQUENCY_INDEX]) + " Hz"
             : "";
}

// An SVG document made part of the page: without its XML declaration, and its ids given
// the prefix, so that the page keeps each id once.
std::string Inline(std::string svg, const std::string& idPrefix) {
  // Everything before the root element is dropped. Without an "<svg" the search gives npos and the
  // result is empty.
  svg.erase(0, svg.find("<svg"));
  std::string prefix = "id=\"" + idPrefix;
  std::string own;
  for (std::size_t at = 0;;) {
    // Copies the text up to each id attribute, then writes the prefixed opening in its place. The
    // 4 added below is the length of id=" itself, so with the prefix "run3-" the attribute id="a"
    // becomes id="run3-a".
    std::size_t found = svg.find("id=\"", at);
    own += svg.substr(at, found == std::string::npos ? std::string::npos : found - at);
    if (found == std::string::npos) break;
    own += prefix;
    at = found + 4;
  }
  return own;
}

// The averages of a run that has a point to draw.
std::optional<averages::AveragesFile> Drawable(const ReportedRun& run) {
  if (run.averagesText.empty()) return std::nullopt;
  // A damaged file still shows the rows before the damage: a truncated run is drawn as far
  // as it goes.
  averages::ParseResult parsed = averages::ParseAverages(run.averagesText);
  if (!plot::HasPlottablePoint(parsed.file, {})) return std::nullopt;
  // A member of a local is not moved implicitly on return; without std::move the rows would be
  // copied.
  return std::move(parsed.file);
}

// The run's profile picture; empty when there is nothing to draw.
std::string Picture(const ReportedRun& run, std::size_t index) {
  std::optional<averages::AveragesFile> file = Drawable(run);
  if (!file) return "";
  // The index is the run's place in the whole list, so no two runs on a page share a prefix.
  return Inline(plot::RenderProfilePicture(*file), "run" + std::to_string(index + 1) + "-");
}

// The folders in the order their first runs come, each with its runs' indices.
std::vector<std::pair<std::string, std::vector<std::size_t>>> ByFolder(
    const std::vector<ReportedRun>& runs) {
  std::vector<std::pair<std::string, std::vector<std::size_t>>> folders;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // A linear search over a vector keeps the order of first appearance, which a map would replace
    // by name order. Runs in folders A, B, A give A with {0, 2} and B with {1}.
    auto found = std::find_if(folders.begin(), folders.end(),
                              [&](const auto& folder) { return folder.first == runs[i].folder; });
    if (found == folders.end()) {
      folders.push_back({runs[i].folder, {}});
      // push_back may reallocate and invalidate iterators, so found is taken afresh.
      found = folders.end() - 1;
    }
    found->second.push_back(i);
  }
  return folders;
}

// The overlay of a folder's runs, the same drawing as traverse-plot's; empty unless two
// or more runs have something to draw.
std::string FolderOverlay(const std::vector<ReportedRun>& runs,
                          const std::vector<std::size_t>& indices, std::size_t folder) {
  std::vector<averages::AveragesFile> files;
  std::vector<std::string> names;
  for (std::size_t i : indices) {
    if (std::optional<averages::AveragesFile> file = Drawable(runs[i])) {
      files.push_back(std::move(*file));
      names.push_back(runs[i].check.run);
    }
  }
  if (files.size() < 2) return "";
  std::vector<plot::PlottedRun> plotted;
  // The plotted entries point into files, so this runs after files has stopped growing; an earlier
  // pointer could dangle after a reallocation.
  for (std::size_t i = 0; i < files.size(); ++i) plotted.push_back({names[i], &files[i]});
  return Inline(plot::RenderOverlayPicture(plotted), "folder" + std::to_string(folder + 1) + "-");
}

std::string Summary(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  std::array<std::size_t, 3> checked{};
  std::array<std::size_t, 3> verified{};
  for (const ReportedRun& run : runs) {
    // Levels serve as array indices here and in the tables below: OK, WARNING and ERROR have to be
    // 0, 1 and 2, the order in which counts prints them.
    ++checked[static_cast<std::size_t>(WorstLevel(run.check))];
    // Runs without a verdict are left out, so the verify counts can add up to less than the number
    // of runs.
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

// One row per verdict with its count and a bar of proportional length: check's levels, and
// with --verify verify's verdicts, ok ones first.
std::string Histogram(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  struct Bar {
    std::string part, verdict;
    Level level;
    std::size_t count;
  };
  std::vector<Bar> bars;
  std::array<std::size_t, 3> checked{};
  for (const ReportedRun& run : runs) ++checked[static_cast<std::size_t>(WorstLevel(run.check))];
  // The check rows appear even with a count of 0, whereas verify rows exist just for verdicts that
  // occurred.
  for (Level level : {Level::OK, Level::WARNING, Level::ERROR}) {
    bars.push_back(
        {"check", std::string(LevelName(level)), level, checked[static_cast<std::size_t>(level)]});
  }
  if (verifyAsked) {
    // The pair compares by level before verdict text, which puts the rows in order of severity and
    // groups equal verdicts of one level.
    std::map<std::pair<Level, std::string>, std::size_t> verdicts;
    std::size_t unstored = 0;
    for (const ReportedRun& run : runs) {
      if (run.verified) {
        ++verdicts[{run.verified->level, run.verified->verdict}];
      } else {
        ++unstored;
      }
    }
    for (const auto& [key, count] : verdicts)
      bars.push_back({"verify", key.second, key.first, count});
    // Runs that verify gave no verdict on get a row of their own at the end, so the verify rows
    // still add up to all runs.
    if (unstored > 0) bars.push_back({"verify", "no averages file", Level::OK, unstored});
  }
  // Starting from 1 keeps the width calculation from dividing by 0 when there are no runs.
  std::size_t largest = 1;
  for (const Bar& bar : bars) largest = std::max(largest, bar.count);
  std::string html = "<h2>Verdicts</h2>\n<table id=\"histogram\">\n<tbody>\n";
  for (const Bar& bar : bars) {
    std::string level(LevelName(bar.level));
    // The largest count gets 400 px and the others a share of it: 6 beside 30 gives 6 * 400 / 30 =
    // 80. Multiplying first matters in integer arithmetic, and a share below 1/400 comes out as 0
    // px.
    html += "<tr><td>" + bar.part + "</td><td class=\"" + level + "\">" + Escape(bar.verdict) +
            "</td><td class=\"number\">" + std::to_string(bar.count) +
            "</td><td><span class=\"bar " + level +
            "\" style=\"width:" + std::to_string(bar.count * 400 / largest) +
            "px\"></span></td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

// The rows of runs[begin, end), each linking to its section on the same page.
std::string RunTable(const std::vector<ReportedRun>& runs, std::size_t begin, std::size_t end,
                     bool verifyAsked) {
  std::string html =
      "<table id=\"runs\">\n<thead><tr><th>Run</th><th>Title</th><th>Points</th>"
      "<th>Frequency</th><th>Status</th>" +
      std::string(verifyAsked ? "<th>Verify</th>" : "") + "</tr></thead>\n<tbody>\n";
  for (std::size_t i = begin; i < end; ++i) {
    const RunCheck& check = runs[i].check;
    // The anchor counts through the whole list and not the page, so the first row of the second
    // page links to #run-201, the id that RunSection gives the same run.
    html += "<tr><td><a href=\"#run-" + std::to_string(i + 1) + "\">" + Escape(check.run) +
            "</a></td><td>" + Escape(Title(check)) + "</td><td class=\"number\">" +
            PointsCell(check) + "</td><td class=\"number\">" + FrequencyCell(check) + "</td><td>" +
            LevelSpan(WorstLevel(check)) + "</td>";
    if (verifyAsked) {
      // A run without a verdict still gets an empty cell, which keeps the row as wide as the
      // header.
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

// Said above a picture drawn from a file that holds fewer rows than its run.
std::string PartialNote(const ReportedRun& run) {
  // The text is parsed again because Drawable passes on the file without its error. RunSection
  // calls this once a picture exists, so the note always stands above a drawing.
  averages::ParseResult parsed = averages::ParseAverages(run.averagesText);
  if (!parsed.error) return "";
  return "<p class=\"no-picture\">Drawn from the " + std::to_string(parsed.file.rows.size()) +
         " rows before line " + std::to_string(parsed.error->lineNumber) + ": " +
         Escape(parsed.error->message) + ".</p>\n";
}

std::string RunSection(const ReportedRun& run, std::size_t index) {
  std::string html = "<section class=\"run\" id=\"run-" + std::to_string(index + 1) + "\">\n<h2>" +
                     Escape(run.check.run) + " " + LevelSpan(WorstLevel(run.check)) +
                     "</h2>\n<div class=\"run-body\">\n<div class=\"picture\">\n";
  std::string picture = Picture(run, index);
  html += picture.empty() ? "<p class=\"no-picture\">No profile to draw: the run has no "
                            "readable averages file.</p>\n"
                          : PartialNote(run) + picture;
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

// The sections of runs[begin, end), folder by folder: each folder's overlay of its runs
// (when two or more can be drawn), then a section per run.
std::string Sections(const std::vector<ReportedRun>& runs, std::size_t begin, std::size_t end) {
  // Folders are grouped over all runs, not just this range, so a folder keeps the same number in
  // its ids on whichever page it appears.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> folders = ByFolder(runs);
  std::string html;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    const auto& [folder, all] = folders[f];
    std::vector<std::size_t> indices;
    for (std::size_t i : all) {
      // A folder that spans two pages is split here: its overlay on a page shows that page's runs
      // alone, and a single drawable run there gives no overlay.
      if (i >= begin && i < end) indices.push_back(i);
    }
    if (indices.empty()) continue;
    html += "<section class=\"folder\" id=\"folder-" + std::to_string(f + 1) + "\">\n";
    std::string overlay = FolderOverlay(runs, indices, f);
    if (!overlay.empty()) {
      html += "<h2>Folder <code>" + Escape(folder) + "</code>: its runs side by side</h2>\n" +
              "<div class=\"overlay\">\n" + overlay + "</div>\n";
    }
    for (std::size_t i : indices) html += RunSection(runs[i], i);
    html += "</section>\n";
  }
  return html;
}

}  // namespace

std::size_t RunPageCount(std::size_t runs) {
  // Rounds up: 201 and 400 runs take 2 pages, 401 take 3. The result is never 1, since up to 200
  // runs give 0.
  return runs <= RUNS_PER_PAGE ? 0 : (runs + RUNS_PER_PAGE - 1) / RUNS_PER_PAGE;
}

std::string RenderArchiveReport(const std::vector<ReportedRun>& runs, bool verifyAsked) {
  std::string html = PageHead("Archive report") + "<h1>Archive report</h1>\n";
  html += Summary(runs, verifyAsked);
  html += RunTable(runs, 0, runs.size(), verifyAsked);
  html += Sections(runs, 0, runs.size());
  return html + PAGE_END;
}

std::string RenderArchiveIndex(const std::vector<ReportedRun>& runs, bool verifyAsked,
                               const std::vector<std::string>& pageNames) {
  std::string html = PageHead("Archive report") + "<h1>Archive report</h1>\n";
  html += Summary(runs, verifyAsked);
  html += Histogram(runs, verifyAsked);
  html +=
      "<h2>Pages</h2>\n<table id=\"pages\">\n<thead><tr><th>Page</th><th>Runs</th>"
      "<th>Check errors</th><th>Check warnings</th>" +
      std::string(verifyAsked ? "<th>Verify not ok</th>" : "") + "</tr></thead>\n<tbody>\n";
  // The number of pages comes from pageNames, which should hold RunPageCount(runs.size()) names. A
  // surplus name would make begin reach past the last run, and runs[begin] below would be out of
  // bounds.
  for (std::size_t page = 0; page < pageNames.size(); ++page) {
    auto [begin, end] = PageRuns(runs.size(), page);
    std::array<std::size_t, 3> checked{};
    std::size_t unverified = 0;
    for (std::size_t i = begin; i < end; ++i) {
      ++checked[static_cast<std::size_t>(WorstLevel(runs[i].check))];
      // A run without a verdict is not counted as failing verify.
      if (runs[i].verified && runs[i].verified->level != Level::OK) ++unverified;
    }
    // The end of the range is exclusive, hence end - 1 for the page's last run.
    html += "<tr><td><a href=\"" + Href(pageNames[page]) + "\">" + std::to_string(page + 1) +
            "</a></td><td>" + Escape(runs[begin].check.run) + " to " +
            Escape(runs[end - 1].check.run) + "</td><td class=\"number\">" +
            std::to_string(checked[2]) + "</td><td class=\"number\">" + std::to_string(checked[1]) +
            "</td>" +
            (verifyAsked ? "<td class=\"number\">" + std::to_string(unverified) + "</td>" : "") +
            "</tr>\n";
  }
  return html + "</tbody>\n</table>\n" + PAGE_END;
}

std::string RenderArchivePage(const std::vector<ReportedRun>& runs, bool verifyAsked,
                              std::size_t page, const std::string& indexName,
                              const std::vector<std::string>& pageNames) {
  auto [begin, end] = PageRuns(runs.size(), page);
  std::string heading = "Archive report, page " + std::to_string(page + 1) + " of " +
                        std::to_string(pageNames.size());
  std::string navigation = "<nav><a href=\"" + Href(indexName) + "\">Index</a>";
  if (page > 0) navigation += " | <a href=\"" + Href(pageNames[page - 1]) + "\">Previous</a>";
  // Adding to page instead of subtracting from size() avoids unsigned wrap-around if pageNames is
  // empty.
  if (page + 1 < pageNames.size()) {
    navigation += " | <a href=\"" + Href(pageNames[page + 1]) + "\">Next</a>";
  }
  navigation += "</nav>\n";
  // begin is zero-based and end exclusive, so begin + 1 and end are the first and last run as a
  // reader counts them: [200, 400) reads "Runs 201 to 400". The navigation is placed both above
  // and below the content.
  std::string html = PageHead(heading) + navigation + "<h1>" + heading + "</h1>\n<p>Runs " +
                     std::to_string(begin + 1) + " to " + std::to_string(end) + " of " +
                     std::to_string(runs.size()) + ".</p>\n";
  html += RunTable(runs, begin, end, verifyAsked);
  html += Sections(runs, begin, end);
  return html + navigation + PAGE_END;
}

}  // namespace archive
