// Shared by the engine tests: the engine built once from the repository's Inter faces, sample
// documents, and running a render through the outside PDF tools.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pdfengine/engine.h"
#include "pdfengine/layoutinput.h"
#include "render/content.h"

namespace nolt::enginetest {

// Built once per test program.
const pdfengine::Engine& engine();

// The reference quotation (an ordinary line with a description bullet and a package priced part
// by part), with the default labels and theme and the built-in logo.
render::Input referenceInput();

// An engine input of `lines` ordinary lines, each with a short description and figures.
pdfengine::Input linesInput(int lines);

// The PDF file's page count (qpdf), and its text (pdftotext -raw) of one page or all (0).
int pageCount(const std::filesystem::path& pdf);

// With NOLT_TEST_OUTPUT=<dir>, copies the rendered `path` there as "<test>-<name>", so every
// document a test renders can be looked at by eye.
void keepForALook(const std::filesystem::path& path, const std::string& name);
std::string pageText(const std::filesystem::path& pdf, int page = 0);

}  // namespace nolt::enginetest
