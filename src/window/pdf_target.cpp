#include "window/pdf_target.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "layout/installation_layout.h"
#include "platform/fs/case_fold.h"
#include "platform/os/translation.h"

namespace riapri::window {

namespace stdfs = std::filesystem;

namespace {

// The file names the product gives its archives, workgroup files and their
// lock files.
constexpr const char* kArchiveExtensions[] = {".mdb", ".mdw", ".ldb", ".accdb", ".laccdb"};

bool same_entry(const platform::fs::EntryStatus& a, const platform::fs::EntryStatus& b) {
  return a.exists() && b.exists() && a.device == b.device && a.inode == b.inode;
}

// True when the file at `target` holds an archive: SQLite's header, or
// Jet's ("Standard Jet DB" / "Standard ACE DB" from byte 4).
bool holds_an_archive(platform::fs::Host& host, const stdfs::path& target) {
  const std::string head = host.read_bytes(target, 0, 19);
  if (head.rfind(std::string("SQLite format 3\0", 16), 0) == 0) return true;
  return head.size() >= 19 && (head.compare(4, 15, "Standard Jet DB") == 0 ||
                               head.compare(4, 15, "Standard ACE DB") == 0);
}

}  // namespace

std::string pdf_target_refusal(const operation::Context& context, const stdfs::path& target) {
  platform::fs::Host& host = context.fs().host();
  const std::string shown = target.string();
  const std::string extension = platform::fs::fold_case(target.extension().string());
  for (const char* e : kArchiveExtensions) {
    if (extension == e) {
      return fill_in(tr("{1} is named as an archive: the PDF is never written over one"), {shown});
    }
  }
  const platform::fs::EntryStatus entry = host.status(target, true);
  if (entry.is_file()) {
    bool archive = false;
    try {
      archive = holds_an_archive(host, target);
    } catch (const std::exception&) {
      // Unreadable: the writer will say whether it can replace it.
    }
    if (archive) {
      return fill_in(tr("{1} is an archive: the PDF is never written over one"), {shown});
    }
  }

  platform::fs::EntryStatus data;
  try {
    data =
        host.status(context.paths().to_host(layout::data_folder(context.installation.base)), true);
  } catch (const std::exception&) {
    return "";  // no data folder on this host: nothing to keep the PDF out of
  }
  if (!data.is_folder()) return "";
  // Up from the target's folder as the system resolves it: "name/.." is the
  // folder above `name` even when `name` is a link.
  stdfs::path folder = target.parent_path().empty() ? stdfs::path(".") : target.parent_path();
  platform::fs::EntryStatus here = host.status(folder, true);
  if (same_entry(entry, data)) here = entry;  // the target is the data folder itself
  for (int depth = 0; depth < 4096 && here.exists(); ++depth) {
    if (same_entry(here, data)) {
      return fill_in(
          tr("{1} is inside the installation's data folder {2}: write the PDF somewhere else"),
          {shown, layout::data_folder(context.installation.base)});
    }
    folder /= "..";
    const platform::fs::EntryStatus up = host.status(folder, true);
    if (same_entry(up, here)) break;  // the root
    here = up;
  }
  return "";
}

std::string finished_pdf_problem(platform::fs::Host& host, const stdfs::path& file) {
  const platform::fs::EntryStatus st = host.status(file, true);
  if (!st.is_file()) return tr("the PDF file is not there");
  constexpr std::uint64_t kTail = 64;
  if (st.size < 16) return tr("the PDF file is cut short");
  std::string head;
  std::string tail;
  try {
    head = host.read_bytes(file, 0, 5);
    tail = host.read_bytes(file, st.size > kTail ? st.size - kTail : 0, kTail);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (head != "%PDF-") return tr("the file written is not a PDF");
  if (tail.find("%%EOF") == std::string::npos) return tr("the PDF file is cut short");
  return "";
}

}  // namespace riapri::window
