#pragma once

#include <filesystem>
#include <string>

#include "operation/context.h"
#include "platform/fs/host.h"

namespace riapri::window {

// Why the report may not be written as a PDF at `target` (a host path,
// relative to the working folder or absolute), "" when it may: a target in
// the installation's data folder or below it (links and ".." followed as the
// system follows them), or a target that is an archive (a SQLite or Jet
// file, or named as the product names its archives and workgroup files).
std::string pdf_target_refusal(const operation::Context& context,
                               const std::filesystem::path& target);

// What is wrong with the PDF file just written at `file`, "" when it is
// whole: it must exist, begin with the PDF header and end with the "%%EOF"
// trailer (a full disk leaves a file cut short).
std::string finished_pdf_problem(platform::fs::Host& host, const std::filesystem::path& file);

}  // namespace riapri::window
