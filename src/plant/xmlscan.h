// A scanner over XML text that finds where markup and elements end without
// building a tree: the readers use it to read a large file one element at a
// time, and to refuse a file whose shape no program writes (nesting deeper
// than the format, more elements than the plant has) before a parser spends
// memory on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace silotherm {

// Done: scanned past it; More: the text ends before it does (more data may
// complete it); Bad: not XML; Deep: nests deeper than allowed.
enum class Scan { Done, More, Bad, Deep };

bool StartsWith(const char* p, size_t n, size_t i, std::string_view s);
// True when p[i..n) is a proper prefix of s: more data may complete it.
bool PrefixOf(const char* p, size_t n, size_t i, std::string_view s);

// From p[i] == '<': past a comment, processing instruction, CDATA section or
// document type declaration.
Scan SkipMarkup(const char* p, size_t n, size_t& i);

// From p[i] == '<' of a start tag: past its '>'.
Scan ScanStartTag(const char* p, size_t n, size_t& i, bool& selfClosing);

// The shape a whole document may have: its depth below the root element,
// and how many child elements an element at each depth may have (index 0:
// the root's children, 1: theirs, ...), and at most how many elements at
// each depth in all.
struct XmlShapeLimits {
    int maxDepth = 0;
    std::vector<int64_t> maxChildren;  // per parent, by the parent's depth
    std::vector<int64_t> maxTotal;     // in the document, by depth - 1
};

struct XmlShapeResult {
    bool ok = true;
    std::string problem;        // what is wrong, naming the element
    uint64_t offset = 0;        // where: the start tag that broke a limit
    std::vector<int64_t> count; // elements seen at each depth (1-based - 1)
};

// Walks the document's tags (not checking that it is well formed: the
// parser does that) and stops at the first element that breaks a limit.
XmlShapeResult CheckXmlShape(std::string_view text, const XmlShapeLimits& limits);

}  // namespace silotherm
