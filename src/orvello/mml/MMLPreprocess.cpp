/*
 * Keeps the given text unchanged as the working string; the macro and metadata steps leave
 * everything untouched and return empty results.
 */
#include "orvello/mml/MML.h"
#include "orvello/mml/MMLMacro.h"

namespace orvello {

void MML::processComment(const std::string& text) { string = text; }

void MML::processMacro() {}

std::string MML::findMetaDescN(const std::string&) { return {}; }

std::vector<std::string> MML::findMetaDescV(const std::string&) { return {}; }

bool MML::replaceMacro(std::vector<macro>&) { return false; }

}  // namespace orvello
