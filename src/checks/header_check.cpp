/*
 * Looks again at a header that has already been read and tells where its text strays from the text
 * form. reviewHeader passes the line's attribute texts one by one to a Review, which writes into
 * the HeaderReview being built, and headerWarning turns that result into a warning. Every problem
 * is counted, but only the first few are put into words. Problems marked as differing also make
 * the result show the header as it was read.
 */
#include "checks/header_check.hpp"

#include "errors/diagnostics.hpp"
#include "format/text_form.hpp"

namespace natjoin {

namespace {

// Appends up to a few hundred bytes and drops the rest: enough to show the
// start of a header that may be megabytes long.
struct CappedSink {
  static constexpr std::size_t kCap = 400;
  std::string text;
  void append(std::string_view bytes) {
    // The text never grows past kCap, so the subtraction cannot wrap. With 390 bytes held, an
    // append of 50 takes 10 and later ones take nothing.
    if (text.size() < kCap) text.append(bytes.substr(0, kCap - text.size()));
  }
};

// "attribute 'name'", or "attribute 2" for one without a name to show.
std::string attributeCalled(std::string_view name, std::size_t number) {
  return name.empty() ? "attribute " + std::to_string(number) : "attribute " + quoted(name);
}

// Writes problems and the fault straight into the HeaderReview it is given, which must outlive it.
// One attribute can add several problems.
class Review {
 public:
  explicit Review(HeaderReview& out) : out_(out) {}

  void problem(const auto& describe) {
    // The count goes up even past the limit, so that headerWarning can tell how many were left
    // out. The description is a callable, so no string is built for a problem that is not shown.
    if (out_.problemCount++ < HeaderReview::kProblemsShown) out_.problems.push_back(describe());
  }

  // One attribute as it stands between two commas, numbered from 1.
  void attribute(std::string_view text, std::size_t number) {
    const std::size_t space = text.find(' ');
    if (text.empty()) {
      markDiffers();
      fault("attribute " + std::to_string(number) + " is empty");
      problem([&] {
        return "attribute " + std::to_string(number) + " is empty: two commas with nothing between";
      });
      return;
    }
    if (space == std::string_view::npos) {
      markDiffers();
      fault("attribute " + std::to_string(number) + ", " + quoted(text) + ", has no type");
      problem([&] {
        return "attribute " + quoted(text) + " has no type: write a name, one space and a type" +
               (text.find('\t') != std::string_view::npos ? " (a tab does not separate them)" : "");
      });
      return;
    }
    // The first space divides name from type, so "dept big int" has the type "big int", which the
    // test for a space in the type then reports.
    const std::string_view name = text.substr(0, space);
    const std::string_view type = text.substr(space + 1);
    if (name.empty()) {
      problem([&] {
        return "attribute " + std::to_string(number) +
               " begins with a space, so its name is empty and its type " + quoted(type);
      });
      return;
    }
    if (type.find(' ') != std::string_view::npos) {
      problem([&] {
        const std::string what = "type " + quoted(type) + " of " + attributeCalled(name, number);
        // back() is fine here because the type holds at least a space. This test comes first, so a
        // type that ends in a space is reported as such even when it also holds a ';'.
        if (type.back() == ' ') return what + " ends in a space";
        if (type.find(';') != std::string_view::npos) return what + " holds a space: is ';' meant to be ','?";
        return what + " holds a space: is a comma missing?";
      });
    }
    if (name.find('\t') != std::string_view::npos) {
      problem([&] {
        return "attribute name " + quoted(name) + " holds a tab; only spaces after a comma are skipped";
      });
    }
    if (type.find('\t') != std::string_view::npos) {
      problem(
          [&] { return "type " + quoted(type) + " of " + attributeCalled(name, number) + " holds a tab"; });
    }
  }

  void fault(std::string what) {
    // Attributes come from left to right, so the fault kept is that of the leftmost empty or
    // typeless one.
    if (out_.fault.empty()) out_.fault = std::move(what);
  }
  void markDiffers() { differs_ = true; }
  bool differs() const { return differs_; }

 private:
  HeaderReview& out_;
  bool differs_ = false;
};

}  // namespace

HeaderReview reviewHeader(std::string_view line, std::span<const std::string_view> texts,
                          const AttributeList& read) {
  HeaderReview out;
  Review review(out);
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) {
    review.markDiffers();
    review.problem([] { return std::string("the line has no '('"); });
  } else if (line.back() != ')') {
    // "Emp(dept int" loses its final "t", so the note shows the last attribute as "dept in".
    // back() is safe, since a line with a "(" is not empty.
    review.markDiffers();
    review.problem([&] {
      std::string what = "the line ends in " + quoted(line.substr(line.size() - 1)) +
                         ", not ')': its last character is dropped";
      // Guards the back() calls below, which need at least one attribute read.
      if (read.size() > 0) {
        what += ", so the last attribute reads " + quoted(read.names.back() + " " + read.types.back());
      }
      return what;
    });
  }
  for (std::size_t i = 0; i < texts.size(); ++i) review.attribute(texts[i], i + 1);
  if (review.differs()) {
    CappedSink written;
    // Without a "(", open is npos and substr gives the whole line as the table name.
    writeHeaderLine(written, line.substr(0, open), read.names, read.types, read.size(), "");
    out.readAs = std::move(written.text);
  }
  return out;
}

// Does not look at whether there are any problems: the caller decides if the review deserves a
// warning. The block must outlive the warning, which keeps its address.
Warning headerWarning(const TableBlock& block, const HeaderReview& review) {
  Warning w;
  w.kind = WarningKind::Header;
  w.line = block.headerLine;
  w.what = "header of table " + quoted(block.name) + " does not read cleanly";
  w.text = shownPart(block.header);
  w.table = &block;
  for (const std::string& problem : review.problems) w.notes.push_back("  " + problem);
  if (review.problemCount > review.problems.size()) {
    w.notes.push_back("  and " + plural(review.problemCount - review.problems.size(), "more problem"));
  }
  if (!review.readAs.empty()) w.notes.push_back("  natjoin reads it as " + printable(review.readAs));
  return w;
}

}  // namespace natjoin
