/*
 * Scans raw XML text with plain byte searches instead of a parser. SkipMarkup and ScanStartTag
 * each move an index past one construct and answer Done, More when the text ends first, or Bad.
 * CheckXmlShape drives them over a whole document, keeping a stack of open element names and child
 * counts to test depth, per-parent and per-depth limits. Truncated or malformed text makes the
 * shape check stop quietly with ok still true, leaving the error to the parser that reads the text
 * afterwards.
 */
#include "plant/xmlscan.h"

#include <cstring>

namespace silotherm {

bool StartsWith(const char* p, size_t n, size_t i, std::string_view s) {
    // Comparing the remaining length first keeps memcmp inside p[0..n); i is expected to be at
    // most n.
    return n - i >= s.size() && std::memcmp(p + i, s.data(), s.size()) == 0;
}

// True when p[i..n) is a proper prefix of s: more data may complete it.
bool PrefixOf(const char* p, size_t n, size_t i, std::string_view s) {
    // Example: with "<!-" left at the end of the buffer, the three bytes match the start of
    // "<!--", so the caller answers More instead of Bad.
    return n - i < s.size() && std::memcmp(p + i, s.data(), n - i) == 0;
}

// From p[i] == '<': past a comment, processing instruction, CDATA section or
// document type declaration.
Scan SkipMarkup(const char* p, size_t n, size_t& i) {
    // Searches for the terminator only after the opening; on success i moves just past the
    // terminator, otherwise i stays put so that a later call with more data can retry from the
    // same '<'.
    auto skipTo = [&](size_t from, std::string_view end) {
        if (from > n) return Scan::More;
        const void* q = memmem(p + from, n - from, end.data(), end.size());
        if (!q) return Scan::More;
        i = static_cast<size_t>(static_cast<const char*>(q) - p) + end.size();
        return Scan::Done;
    };
    if (StartsWith(p, n, i, "<!--")) return skipTo(i + 4, "-->");
    if (StartsWith(p, n, i, "<![CDATA[")) return skipTo(i + 9, "]]>");
    if (StartsWith(p, n, i, "<?")) return skipTo(i + 2, "?>");
    // Tested after the full matches so that a buffer ending in "<![CD" waits for more data rather
    // than falling into the "<!" declaration branch below.
    if (PrefixOf(p, n, i, "<!--") || PrefixOf(p, n, i, "<![CDATA[")) return Scan::More;
    if (StartsWith(p, n, i, "<!")) {
        // <!DOCTYPE ... [ internal subset ] >
        int brackets = 0;
        // Brackets count the internal subset so that a '>' inside it does not end the declaration;
        // quoted literals are jumped over whole, so brackets or '>' inside quotes do not count.
        for (size_t j = i + 2; j < n; ++j) {
            const char c = p[j];
            if (c == '"' || c == '\'') {
                const void* q = std::memchr(p + j + 1, c, n - j - 1);
                if (!q) return Scan::More;
                j = static_cast<size_t>(static_cast<const char*>(q) - p);
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                i = j + 1;
                return Scan::Done;
            }
        }
        return Scan::More;
    }
    // Any other byte after "<!" is none of these constructs; with fewer than two bytes left the
    // text may still grow into one.
    return n - i < 2 ? Scan::More : Scan::Bad;
}

// From p[i] == '<' of a start tag: past its '>'.
Scan ScanStartTag(const char* p, size_t n, size_t& i, bool& selfClosing) {
    for (size_t j = i + 1; j < n; ++j) {
        const char c = p[j];
        if (c == '>') {
            // A '/' just before '>' marks an empty-element tag such as "<a/>".
            selfClosing = p[j - 1] == '/';
            i = j + 1;
            return Scan::Done;
        }
        // Quoted attribute values may hold '>' and '<', so the scan jumps to the matching closing
        // quote.
        if (c == '"' || c == '\'') {
            const void* q = std::memchr(p + j + 1, c, n - j - 1);
            if (!q) return Scan::More;
            j = static_cast<size_t>(static_cast<const char*>(q) - p);
        } else if (c == '<') {
            return Scan::Bad;
        }
    }
    return Scan::More;
}


namespace {

// Takes at most 64 bytes of the name after '<', stopping at whitespace, '/' or '>'; e.g. at
// "<Silos No='1'>" it returns "Silos". Used only to name elements in messages.
std::string NameAt(const char* p, size_t n, size_t i) {
    size_t e = i + 1;
    while (e < n && e - i <= 64 && p[e] != ' ' && p[e] != '\t' && p[e] != '\r' && p[e] != '\n' && p[e] != '/' &&
           p[e] != '>')
        ++e;
    return std::string(p + i + 1, e - i - 1);
}

}  // namespace

XmlShapeResult CheckXmlShape(std::string_view text, const XmlShapeLimits& limits) {
    XmlShapeResult result;
    result.count.assign(static_cast<size_t>(limits.maxDepth), 0);
    const char* p = text.data();
    const size_t n = text.size();
    // Children so far of each open element; [0] is the root's.
    std::vector<int64_t> children;
    std::vector<std::string> names;
    int64_t depth = -1;  // the root is depth 0 once open
    size_t i = 0;
    auto fail = [&](std::string problem, size_t at) {
        result.ok = false;
        result.problem = std::move(problem);
        result.offset = at;
        return result;
    };
    // Only tags move the depth; text between tags is passed over by searching for the next '<'.
    while (i < n) {
        const void* q = std::memchr(p + i, '<', n - i);
        if (!q) break;
        i = static_cast<size_t>(static_cast<const char*>(q) - p);
        if (i + 1 >= n) break;
        const char c = p[i + 1];
        if (c == '!' || c == '?') {
            // Comments, CDATA, processing instructions and DOCTYPE are stepped over whole, so a
            // '<' inside them is never taken for a tag.
            if (SkipMarkup(p, n, i) != Scan::Done) break;  // the parser reports it
            continue;
        }
        // An end tag pops one open element without comparing its name with the open one; an end
        // tag before any root is ignored.
        if (c == '/') {
            const void* e = std::memchr(p + i, '>', n - i);
            if (!e) break;
            i = static_cast<size_t>(static_cast<const char*>(e) - p) + 1;
            if (depth >= 0) {
                children.pop_back();
                names.pop_back();
                --depth;
            }
            continue;
        }
        const size_t start = i;
        bool selfClosing = false;
        // A start tag that does not end within the text stops the walk, keeping the result as far
        // as it got.
        if (ScanStartTag(p, n, i, selfClosing) != Scan::Done) break;
        if (depth >= 0) {
            const int64_t d = depth + 1;  // this element's depth
            const std::string name = NameAt(p, n, start);
            // Example: with maxDepth 2 and root <a>, <b> is depth 1 and <c> depth 2, so a <d>
            // inside <c> is depth 3 and fails, naming "d" inside "c".
            if (d > limits.maxDepth)
                return fail("слишком глубокая вложенность: элемент \"" + name + "\" внутри \"" + names.back() + "\"",
                            start);
            const size_t parent = static_cast<size_t>(depth);
            // The parent's depth indexes maxChildren; parents deeper than the vector have no
            // per-parent limit and their counters are not incremented.
            if (parent < limits.maxChildren.size() && ++children.back() > limits.maxChildren[parent])
                return fail("в элементе \"" + names.back() + "\" больше " + std::to_string(limits.maxChildren[parent]) +
                                " вложенных элементов",
                            start);
            const size_t level = static_cast<size_t>(d - 1);
            // count has maxDepth entries and level is d - 1, which the depth test above keeps
            // below maxDepth.
            if (level < limits.maxTotal.size() && ++result.count[level] > limits.maxTotal[level])
                return fail("больше " + std::to_string(limits.maxTotal[level]) + " элементов \"" + name + "\"", start);
            // Depths without a total limit are still counted, so the caller sees counts at every
            // depth.
            if (level >= limits.maxTotal.size()) ++result.count[level];
            if (selfClosing) continue;
            children.push_back(0);
            names.push_back(name);
            ++depth;
        } else if (!selfClosing) {
            children.push_back(0);
            names.push_back(NameAt(p, n, start));
            depth = 0;
        }
    }
    return result;
}

}  // namespace silotherm
