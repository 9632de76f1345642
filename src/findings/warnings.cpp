/*
 * Collects warnings by kind and turns them into text. Counts run on past the few warnings kept, so
 * the text has two parts: shown() renders the kept ones in line order, and moreText() derives from
 * the counts how many were left out. absorb() joins a later stretch's warnings to these without
 * losing either figure.
 */
#include "findings/warnings.hpp"

#include <algorithm>
#include <numeric>

#include "errors/diagnostics.hpp"

namespace natjoin {

namespace {

// What the line for the warnings not shown calls one, and more, of each kind.
struct Noun {
  std::string_view one;
  std::string_view more;
};
// Indexed by the value of WarningKind, so the entries must stand in the order of the enum; a
// missing one would still compile and leave an empty noun.
constexpr std::array<Noun, kWarningKinds> kNouns = {{
    {"Cartesian step over attributes whose types differ",
     "Cartesian steps over attributes whose types differ"},
    {"header that does not read cleanly", "headers that do not read cleanly"},
    {"table that a blank line may have ended early", "tables that a blank line may have ended early"},
    {"table with extra values", "tables with extra values"},
    {"row that looks like a header", "rows that look like a header"},
    {"Cartesian step over attribute names that nearly match",
     "Cartesian steps over attribute names that nearly match"},
    {"Cartesian step among joins", "Cartesian steps among joins"},
    {"query line that does not read cleanly", "query lines that do not read cleanly"},
    {"table name that the file holds twice", "table names that the file holds twice"},
    {"table named 'result'", "tables named 'result'"},
    {"row of only spaces or tabs", "rows of only spaces or tabs"},
    {"step that gives no rows over values with spaces around them",
     "steps that give no rows over values with spaces around them"},
}};

}  // namespace

std::size_t Warnings::count() const {
  return std::accumulate(counts_.begin(), counts_.end(), std::size_t{0});
}

void Warnings::absorb(const Warnings& later, std::size_t lineOffset) {
  // `later` kept the first of each kind that it found, which are the only
  // ones of it that can be among the first here.
  std::array<std::size_t, kWarningKinds> kept{};
  // With 2 of a kind here and 5 counted but 3 kept in `later`, add() keeps one more and counts all
  // three, giving 5.
  for (const Warning& w : later.kept_) {
    ++kept[static_cast<std::size_t>(w.kind)];
    // The copy is made only when add() has room to keep it.
    add(w.kind, [&] {
      Warning moved = w;
      moved.line += lineOffset;
      return moved;
    });
  }
  // Adds those that `later` counted without keeping, since add() has counted the rest: in the
  // example 5 - 3 = 2 more, 7 in all.
  for (std::size_t k = 0; k < kWarningKinds; ++k) counts_[k] += later.counts_[k] - kept[k];
}

std::string Warnings::lineShown(std::size_t line, std::string_view text) const {
  return natjoin::lineShown(file_.lineIn(line), text);
}

std::vector<Warnings::Shown> Warnings::shown(std::string_view label) const {
  std::vector<const Warning*> ordered;
  ordered.reserve(kept_.size());
  for (const Warning& w : kept_) ordered.push_back(&w);
  // Sorts pointers, leaving kept_ in the order of adding; being stable, it leaves warnings about
  // one line in that order too.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Warning* a, const Warning* b) { return a->line < b->line; });
  const std::string prefix = "natjoin: " + std::string(label) + ": ";
  std::vector<Shown> out;
  out.reserve(ordered.size());
  for (const Warning* w : ordered) {
    std::string text = prefix + file_.place(w->line) + ": " + w->what + "\n";
    text += lineShown(w->line, w->text) + "\n";
    for (const std::string& note : w->notes) text += note + "\n";
    out.push_back(Shown{w->line, std::move(text)});
  }
  return out;
}

std::string Warnings::moreText(std::string_view label) const {
  std::string out;
  for (std::size_t k = 0; k < kWarningKinds; ++k) {
    // Exactly three of a kind gives no line here; five gives a line for 2 more.
    if (counts_[k] <= kShownPerKind) continue;
    const std::size_t more = counts_[k] - kShownPerKind;
    out += "natjoin: " + std::string(label) + ": " + grouped(more) + " more " +
           std::string(more == 1 ? kNouns[k].one : kNouns[k].more) + " (not shown)\n";
  }
  return out;
}

std::string Warnings::text(std::string_view label) const {
  std::string out;
  for (const Shown& w : shown(label)) out += w.text;
  return out + moreText(label);
}

}  // namespace natjoin
