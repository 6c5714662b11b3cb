#include "plant/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>

#include <pugixml.hpp>

#include "common/errors.h"
#include "common/fileio.h"
#include "common/logfile.h"
#include "plant/damagedfile.h"
#include "plant/filevalues.h"
#include "plant/hardconfig.h"
#include "plant/xmlerrors.h"
#include "plant/xmlscan.h"

namespace silotherm {

namespace {

// ---------------------------------------------------------------- writing

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // Other control characters have no place in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
            break;
        }
    }
}

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

// A point's date-time text, with the date part made once a day: a series
// has many points a day and the calendar arithmetic is most of the cost.
// Only for moments from 30.12.1899 to 9999, where a day's text is the same
// however it is made; other moments take the general path.
class DateTimeText {
public:
    void Append(std::string& out, int64_t unixSeconds) {
        constexpr int64_t kDayZero = -25569;   // 30.12.1899
        constexpr int64_t kLastDay = 2932896;  // 31.12.9999
        const int64_t day = unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
        if (day < kDayZero || day > kLastDay) {
            AppendFileDateTime(out, unixSeconds);
            return;
        }
        if (day != day_) {
            day_ = day;
            date_.clear();
            AppendFileDateTime(date_, day * 86400);  // midnight: the date alone
        }
        const int64_t second = unixSeconds - day * 86400;
        if (second == 0) {
            out += date_;
            return;
        }
        if (day != kDayZero) {
            out += date_;
            out += ' ';
        }
        const auto two = [&out](int64_t v) {
            out += static_cast<char>('0' + v / 10);
            out += static_cast<char>('0' + v % 10);
        };
        two(second / 3600);
        out += ':';
        two(second / 60 % 60);
        out += ':';
        two(second % 60);
    }

private:
    int64_t day_ = INT64_MIN;
    std::string date_;
};

// ---------------------------------------------------------------- reading

// Why the reading stopped, with the byte offset in the file where it did
// (kNoOffset when the file as a whole is the problem).
struct DataError {
    std::string message;
    uint64_t offset = kNoOffset;
};

// Levels of elements in a child of the root: device, tit, point.
constexpr int64_t kMaxChildDepth = 3;

// From p[i] == '<' of an element's start tag: past its end tag. Deep, with i
// at the start tag that goes deeper than maxDepth levels.
Scan ScanElement(const char* p, size_t n, size_t& i, int64_t maxDepth) {
    int64_t depth = 0;
    size_t j = i;
    for (;;) {
        if (j >= n) return Scan::More;
        if (p[j] != '<') {
            const void* q = std::memchr(p + j, '<', n - j);
            if (!q) return Scan::More;
            j = static_cast<size_t>(static_cast<const char*>(q) - p);
        }
        if (j + 1 >= n) return Scan::More;
        const char c = p[j + 1];
        if (c == '!' || c == '?') {
            const Scan s = SkipMarkup(p, n, j);
            if (s != Scan::Done) return s;
        } else if (c == '/') {
            const void* q = std::memchr(p + j, '>', n - j);
            if (!q) return Scan::More;
            j = static_cast<size_t>(static_cast<const char*>(q) - p) + 1;
            if (--depth <= 0) {
                i = j;
                return Scan::Done;
            }
        } else {
            bool selfClosing = false;
            const size_t tagStart = j;
            const Scan s = ScanStartTag(p, n, j, selfClosing);
            if (s != Scan::Done) return s;
            if (depth >= maxDepth) {
                i = tagStart;
                return Scan::Deep;
            }
            if (!selfClosing) {
                ++depth;
            } else if (depth == 0) {
                i = j;
                return Scan::Done;
            }
        }
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name of the element whose start tag begins at p[i] (cut short).
std::string TagName(const char* p, size_t n, size_t i) {
    size_t e = i + 1;
    while (e < n && e - i <= 64 && !IsBlank(p[e]) && p[e] != '/' && p[e] != '>') ++e;
    return std::string(p + i + 1, e - i - 1);
}

std::string TooDeep(const std::string& name) {
    return "слишком глубокая вложенность: элемент \"" + name + "\" глубже элементов device, tit и point";
}

// The first "</name" in p[0, n): hops from '<' to '<' (one a line in a data
// file), quicker there than a general substring search. `nested` when a
// start tag of the same name comes first: that end tag is not the element's.
const char* FindEndTag(const char* p, size_t n, const std::string& needle, bool& nested) {
    const char* end = p + n;
    for (const char* q = p; q < end;) {
        q = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(end - q)));
        if (!q) return nullptr;
        if (static_cast<size_t>(end - q) < needle.size()) return nullptr;
        if (q[1] == '/') {
            if (std::memcmp(q, needle.data(), needle.size()) == 0) return q;
        } else if (q[1] == needle[2] && std::memcmp(q + 1, needle.data() + 2, needle.size() - 2) == 0) {
            const char after = q[needle.size() - 1];
            if (IsBlank(after) || after == '>' || after == '/') {
                nested = true;
                return nullptr;
            }
        }
        ++q;
    }
    return nullptr;
}

// Attribute names compared without a library call (one per attribute of
// millions of points).
bool NameIs(const char* name, const char* word) {
    while (*word && *name == *word) {
        ++name;
        ++word;
    }
    return *name == *word;
}

// Reads the file block by block and hands each child element of the root,
// parsed on its own, to the handler. A child that does not parse is handed on
// with what was read of it (its last element dropped when that element's
// start tag was cut), then the reading stops with the error.
class ChildElementReader {
public:
    using Handler = std::function<void(pugi::xml_node element, uint64_t fileOffset)>;

    ChildElementReader(int fd, size_t blockBytes, std::atomic<uint64_t>* bytesRead = nullptr)
        : fd_(fd), block_(std::max<size_t>(blockBytes, 16)), bytesRead_(bytesRead) {
        buf_.resize(block_);
    }

    void Run(const Handler& handler) {
        Fill(0);
        if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
        ReadProlog();
        if (!rootOpen_) return Epilogue();
        for (;;) {
            SkipText();
            if (pos_ >= len_) {
                if (eof_) throw DataError{"файл обрывается: нет закрывающего тега корневого элемента", FileOffset(pos_)};
                Fill(pos_);
                continue;
            }
            if (pos_ + 1 >= len_ && !eof_) {
                Fill(pos_);
                continue;
            }
            const char c = pos_ + 1 < len_ ? buf_[pos_ + 1] : '\0';
            if (c == '/') {
                size_t i = pos_;
                const void* q = std::memchr(buf_.data() + i, '>', len_ - i);
                if (!q) {
                    if (eof_) throw DataError{"файл обрывается в закрывающем теге корневого элемента", FileOffset(pos_)};
                    Fill(pos_);
                    continue;
                }
                pos_ = static_cast<size_t>(static_cast<const char*>(q) - buf_.data()) + 1;
                return Epilogue();
            }
            if (c == '!' || c == '?') {
                size_t i = pos_;
                const Scan s = SkipMarkup(buf_.data(), len_, i);
                if (s == Scan::Done) {
                    pos_ = i;
                } else if (s == Scan::More && !eof_) {
                    Fill(pos_);
                } else {
                    throw DataError{"ошибка разбора XML", FileOffset(pos_)};
                }
                continue;
            }
            ReadChild(handler);
        }
    }

private:
    uint64_t FileOffset(size_t index) const { return bufOffset_ + index; }

    // Keeps buf_[keepFrom, len_) at the front and reads more behind it; the
    // buffer doubles when what is kept fills half of it, so an element of any
    // size is rescanned only a logarithmic number of times.
    void Fill(size_t keepFrom) {
        if (keepFrom > 0) {
            std::memmove(buf_.data(), buf_.data() + keepFrom, len_ - keepFrom);
            len_ -= keepFrom;
            pos_ -= std::min(pos_, keepFrom);
            bufOffset_ += keepFrom;
        }
        if (len_ > buf_.size() / 2) buf_.resize(buf_.size() * 2);
        while (len_ < buf_.size()) {
            const ssize_t n = ::read(fd_, buf_.data() + len_, buf_.size() - len_);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw DataError{SystemErrorText(errno), FileOffset(len_)};
            }
            if (n == 0) {
                eof_ = true;
                break;
            }
            len_ += static_cast<size_t>(n);
            if (bytesRead_) bytesRead_->fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        }
    }

    void SkipBlanks() {
        for (;;) {
            while (pos_ < len_ && IsBlank(buf_[pos_])) ++pos_;
            if (pos_ < len_ || eof_) return;
            Fill(pos_);
        }
    }

    void SkipText() {
        for (;;) {
            const void* q = std::memchr(buf_.data() + pos_, '<', len_ - pos_);
            if (q) {
                pos_ = static_cast<size_t>(static_cast<const char*>(q) - buf_.data());
                return;
            }
            pos_ = len_;
            if (eof_) return;
            Fill(pos_);
        }
    }

    void ReadProlog() {
        for (;;) {
            SkipBlanks();
            if (pos_ >= len_) throw DataError{"нет корневого элемента", FileOffset(pos_)};
            if (buf_[pos_] != '<') throw DataError{"текст вне корневого элемента", FileOffset(pos_)};
            if (pos_ + 1 >= len_ && !eof_) {
                Fill(pos_);
                continue;
            }
            const char c = pos_ + 1 < len_ ? buf_[pos_ + 1] : '\0';
            size_t i = pos_;
            Scan s;
            bool selfClosing = false;
            if (c == '!' || c == '?')
                s = SkipMarkup(buf_.data(), len_, i);
            else
                s = ScanStartTag(buf_.data(), len_, i, selfClosing);
            if (s == Scan::More && !eof_) {
                Fill(pos_);
                continue;
            }
            if (s != Scan::Done) throw DataError{"ошибка разбора XML", FileOffset(pos_)};
            pos_ = i;
            if (c != '!' && c != '?') {
                rootOpen_ = !selfClosing;
                return;
            }
        }
    }

    void Epilogue() {
        for (;;) {
            SkipBlanks();
            if (pos_ >= len_) return;
            size_t i = pos_;
            const Scan s = buf_[pos_] == '<' ? SkipMarkup(buf_.data(), len_, i) : Scan::Bad;
            if (s == Scan::More && !eof_) {
                Fill(pos_);
                continue;
            }
            if (s != Scan::Done)
                throw DataError{"лишние данные после корневого элемента", FileOffset(pos_)};
            pos_ = i;
        }
    }

    void ReadChild(const Handler& handler) {
        if (ReadChildFast(handler)) return;
        size_t end = pos_;
        Scan s;
        while ((s = ScanElement(buf_.data(), len_, end, kMaxChildDepth)) == Scan::More && !eof_) {
            Fill(pos_);
            end = pos_;
        }
        // Refused before anything of it is parsed: a file nested a million
        // levels deep costs one pass over its bytes, not a tree of them.
        if (s == Scan::Deep) throw DataError{TooDeep(TagName(buf_.data(), len_, end)), FileOffset(end)};
        if (s == Scan::More) end = len_;  // cut off by the end of the file
        const size_t start = pos_;
        const uint64_t fileOffset = FileOffset(start);
        if (s == Scan::Bad) {
            // Not even the extent of the element can be told: read the rest
            // as far as the parser gets.
            end = len_;
        }
        const pugi::xml_parse_result parsed = doc_.load_buffer_inplace(
            buf_.data() + start, end - start, pugi::parse_default, pugi::encoding_utf8);
        pos_ = end;
        if (parsed && s == Scan::Done) {
            for (pugi::xml_node e = doc_.first_child(); e; e = e.next_sibling())
                if (e.type() == pugi::node_element) handler(e, fileOffset);
            return;
        }
        // A span that parsed but was cut by the end of the file lost no
        // attribute; otherwise the element being read at the error may have.
        // The parser's offset is the last character it took: the error
        // position is included.
        if (!parsed)
            DropCutElement(fileOffset, std::min(fileOffset + static_cast<uint64_t>(parsed.offset) + 1,
                                                FileOffset(end)));
        for (pugi::xml_node e = doc_.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element) handler(e, fileOffset);
        if (parsed) throw DataError{"файл обрывается", FileOffset(end)};
        throw DataError{XmlErrorText(parsed.status), fileOffset + static_cast<uint64_t>(parsed.offset)};
    }

    // The usual case in one pass of the parser: the element's end is taken to
    // be the first "</name>" after its start tag, and the parser confirms it
    // (a span that parses whole as elements is exactly those elements, since
    // XML reads the same in a prefix as in the whole). Anything else (a
    // self-closing element, the name inside a comment, damage) is left to the
    // exact scan, with the bytes the parser changed read again from the file.
    bool ReadChildFast(const Handler& handler) {
        size_t tagEnd = pos_;
        bool selfClosing = false;
        Scan s;
        while ((s = ScanStartTag(buf_.data(), len_, tagEnd, selfClosing)) == Scan::More && !eof_) {
            Fill(pos_);
            tagEnd = pos_;
        }
        if (s != Scan::Done || selfClosing) return false;
        size_t nameEnd = pos_ + 1;
        while (nameEnd < tagEnd && !IsBlank(buf_[nameEnd]) && buf_[nameEnd] != '/' && buf_[nameEnd] != '>')
            ++nameEnd;
        if (nameEnd == pos_ + 1) return false;
        const std::string needle = "</" + std::string(buf_.data() + pos_ + 1, nameEnd - pos_ - 1);
        size_t from = tagEnd - pos_;  // relative to pos_, which a Fill moves
        size_t end = 0;
        while (end == 0) {
            const char* base = buf_.data() + pos_;
            const size_t avail = len_ - pos_;
            bool nested = false;
            const void* q = from < avail ? FindEndTag(base + from, avail - from, needle, nested) : nullptr;
            // An element inside one of its own name: not the usual case.
            if (nested) return false;
            size_t at = q ? static_cast<size_t>(static_cast<const char*>(q) - base) + needle.size() : avail;
            while (q && at < avail && IsBlank(base[at])) ++at;
            if (q && at < avail) {
                if (base[at] == '>')
                    end = pos_ + at + 1;
                else
                    from = static_cast<size_t>(static_cast<const char*>(q) - base) + 1;  // "</devices", ...
                continue;
            }
            if (eof_) return false;
            if (q) from = static_cast<size_t>(static_cast<const char*>(q) - base);
            Fill(pos_);
        }
        const size_t start = pos_;
        const pugi::xml_parse_result parsed = doc_.load_buffer_inplace(
            buf_.data() + start, end - start, pugi::parse_default, pugi::encoding_utf8);
        if (!parsed) {
            doc_.reset();
            const ssize_t got = ::pread(fd_, buf_.data() + start, end - start, static_cast<off_t>(FileOffset(start)));
            if (got != static_cast<ssize_t>(end - start))
                throw DataError{SystemErrorText(got < 0 ? errno : EIO), FileOffset(start)};
            return false;
        }
        pos_ = end;
        for (pugi::xml_node e = doc_.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element) handler(e, FileOffset(start));
        return true;
    }

    // The parser keeps what it read before an error, but the element it was
    // reading may have lost attributes: it is dropped unless its start tag is
    // whole in the file before the error (readEnd: the error position + 1).
    void DropCutElement(uint64_t spanOffset, uint64_t readEnd) {
        pugi::xml_node last;
        for (pugi::xml_node n = doc_.first_child(); n;) {
            if (n.type() == pugi::node_element) last = n;
            pugi::xml_node child = n.last_child();
            while (child && child.type() != pugi::node_element) child = child.previous_sibling();
            n = child;
        }
        if (!last) return;
        const uint64_t tagStart = spanOffset + static_cast<uint64_t>(last.offset_debug()) - 1;
        bool whole = false;
        if (readEnd > tagStart && readEnd - tagStart <= (1u << 20)) {
            std::string tag(static_cast<size_t>(readEnd - tagStart), '\0');
            const ssize_t got = ::pread(fd_, tag.data(), tag.size(), static_cast<off_t>(tagStart));
            if (got > 0) {
                size_t i = 0;
                bool selfClosing = false;
                whole = ScanStartTag(tag.data(), static_cast<size_t>(got), i, selfClosing) == Scan::Done;
            }
        }
        if (!whole) last.parent().remove_child(last);
    }

    int fd_;
    size_t block_;
    std::atomic<uint64_t>* bytesRead_;
    std::string buf_;
    size_t len_ = 0;         // valid bytes in buf_
    size_t pos_ = 0;         // reading position in buf_
    uint64_t bufOffset_ = 0; // file offset of buf_[0]
    bool eof_ = false;
    bool rootOpen_ = false;
    pugi::xml_document doc_;
};

// Opens the file for reading: -1 and errno when it does not exist; throws
// DataError when it cannot be read.
int OpenDataFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return -1;
    try {
        CheckReadableFile(path, kMaxDataFileBytes);
    } catch (const EFileError& e) {
        throw DataError{e.what()};
    }
    // O_NONBLOCK: a FIFO swapped in after the check must not block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw DataError{SystemErrorMessage("Не удалось открыть файл \"" + path + "\"", errno)};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw DataError{"Файл \"" + path + "\" не является обычным файлом"};
    }
    return fd;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

std::string ShortValue(const char* v) {
    std::string s(v);
    if (s.size() > 40) s = s.substr(0, 40) + "…";
    return s;
}

int64_t RequiredInt(pugi::xml_node n, const char* name, uint64_t spanOffset) {
    pugi::xml_attribute a = n.attribute(name);
    const uint64_t at = spanOffset + static_cast<uint64_t>(n.offset_debug()) - 1;
    if (!a)
        throw DataError{"нет атрибута \"" + std::string(name) + "\" элемента \"" + n.name() + "\"", at};
    int64_t v = 0;
    if (!ParseFileInt(a.value(), v))
        throw DataError{"неверное значение атрибута \"" + std::string(name) + "\" элемента \"" +
                        n.name() + "\": \"" + ShortValue(a.value()) + "\"", at};
    return v;
}

// A number of the element within [0, limit): beyond it no plant reaches.
int64_t NumberWithin(pugi::xml_node n, const char* name, int64_t limit, uint64_t spanOffset) {
    const int64_t v = RequiredInt(n, name, spanOffset);
    if (v < 0 || v >= limit)
        throw DataError{"значение атрибута \"" + std::string(name) + "\" элемента \"" + n.name() + "\" вне пределов 0.." +
                            std::to_string(limit - 1) + ": " + std::to_string(v),
                        spanOffset + static_cast<uint64_t>(n.offset_debug()) - 1};
    return v;
}

TTITPoint ReadPoint(pugi::xml_node p, uint64_t spanOffset) {
    const char* timeText = nullptr;
    const char* valueText = nullptr;
    const char* unixText = nullptr;
    for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (NameIs(name, "time"))
            timeText = a.value();
        else if (NameIs(name, "value"))
            valueText = a.value();
        else if (NameIs(name, "unixtime"))
            unixText = a.value();
    }
    // Nothing lies below a point: a span the parser took whole may still
    // nest deeper than the format (the exact scan refuses that before
    // parsing; this catches it in the spans read the quick way).
    for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            throw DataError{TooDeep(c.name()), spanOffset + static_cast<uint64_t>(c.offset_debug()) - 1};
    auto fail = [&](const std::string& what) -> DataError {
        return DataError{what + " элемента \"" + p.name() + "\"", spanOffset + static_cast<uint64_t>(p.offset_debug()) - 1};
    };
    TTITPoint point;
    TDateTime t = 0;
    int64_t u = 0;
    if (timeText && ParseFileDateTime(timeText, t))
        point.SetTime(t);
    else if (unixText && ParseFileUnixTime(unixText, u))
        point.SetUnixTime(u);
    else if (!timeText && !unixText)
        throw fail("нет атрибута \"time\"");
    else
        throw fail("неверное время \"" + ShortValue(timeText ? timeText : unixText) + "\"");
    if (!valueText) throw fail("нет атрибута \"value\"");
    if (!ParseFileFloat(valueText, point.Value))
        throw fail("неверное значение атрибута \"value\": \"" + ShortValue(valueText) + "\"");
    return point;
}

// Runs the reader over the file; returns false when there is no such file.
bool ReadChildren(const std::string& path, size_t blockBytes,
                  const ChildElementReader::Handler& handler, std::atomic<uint64_t>* bytesRead = nullptr) {
    const int fd = OpenDataFile(path);
    if (fd < 0) return false;
    FdCloser closer(fd);
    ChildElementReader(fd, blockBytes, bytesRead).Run(handler);
    return true;
}

}  // namespace

std::string DefaultDataFileName() { return ExecutableDir() + "/baza.dxml"; }

TDataFileSnapshot SnapshotDataFile(const THardConfig& plant) {
    TDataFileSnapshot snapshot;
    snapshot.Kept = plant.KeptData;
    static const std::vector<TKeptDataElements::Device> kNone;
    const std::vector<TKeptDataElements::Device>& kept = snapshot.Kept ? snapshot.Kept->Devices : kNone;
    size_t next = 0;  // the next kept device, in file order
    auto keptSensor = [](const TKeptDataElements::Sensor& k) {
        TDataFileSnapshot::Sensor sensor{k.No, {}};
        sensor.KeptPoints = &k.Points;
        return sensor;
    };
    // Kept devices that come before (addr, no) in the file's order.
    auto keptBefore = [&](int64_t addr, int64_t no) {
        for (; next < kept.size() && std::pair(kept[next].Addr, kept[next].No) < std::pair(addr, no); ++next) {
            const TKeptDataElements::Device& k = kept[next];
            TDataFileSnapshot::Device device{k.Addr, k.No, k.SilosName, {}};
            for (const auto& sensor : k.Sensors) device.Sensors.push_back(keptSensor(sensor));
            if (!device.Sensors.empty()) snapshot.Devices.push_back(std::move(device));
        }
    };
    for (const auto& unit : plant.Units()) {
        for (const auto& silo : unit->Silos()) {
            keptBefore(unit->Addr, silo->No);
            // Sensors beyond the suspension's, kept from the file.
            const TKeptDataElements::Device* beyond = nullptr;
            if (next < kept.size() && kept[next].Addr == unit->Addr && kept[next].No == silo->No)
                beyond = &kept[next++];
            TDataFileSnapshot::Device device{unit->Addr, silo->No, {}, {}};
            size_t b = 0;
            for (const auto& tit : silo->Sensors()) {
                for (; beyond && b < beyond->Sensors.size() && beyond->Sensors[b].No < tit->No; ++b)
                    device.Sensors.push_back(keptSensor(beyond->Sensors[b]));
                if (beyond && b < beyond->Sensors.size() && beyond->Sensors[b].No == tit->No) ++b;
                TPointSeries::View v = tit->Points().Read();
                if (!v.Empty()) device.Sensors.push_back({tit->No, std::move(v)});
            }
            for (; beyond && b < beyond->Sensors.size(); ++b) device.Sensors.push_back(keptSensor(beyond->Sensors[b]));
            // A suspension none of whose sensors has a point is left out.
            if (device.Sensors.empty()) continue;
            device.SilosName = silo->DisplayName();
            snapshot.Devices.push_back(std::move(device));
        }
    }
    keptBefore(INT64_MAX, INT64_MAX);
    return snapshot;
}

void WriteDataFile(const TDataFileSnapshot& snapshot, const std::string& path) {
    AtomicFileWriter writer(path);
    DateTimeText dateTime;
    std::string out;
    out.reserve((size_t{1} << 20) + 4096);
    out += "<?xml version=\"1.0\"?>\n";
    out += snapshot.Devices.empty() ? "<devices />\n" : "<devices>\n";
    for (const TDataFileSnapshot::Device& device : snapshot.Devices) {
        out += "\t<device Addr=\"";
        AppendInt(out, device.Addr);
        out += "\" No=\"";
        AppendInt(out, device.No);
        out += "\" SilosName=\"";
        AppendEscaped(out, device.SilosName);
        out += "\">\n";
        for (const TDataFileSnapshot::Sensor& sensor : device.Sensors) {
            out += "\t\t<tit No=\"";
            AppendInt(out, sensor.No);
            out += "\">\n";
            const auto point = [&](int64_t unixTime, double value) {
                out += "\t\t\t<point time=\"";
                dateTime.Append(out, unixTime);
                out += "\" value=\"";
                AppendFileFloat(out, value);
                out += "\" unixtime=\"";
                AppendInt(out, unixTime);
                out += "\" />\n";
            };
            const auto flush = [&] {
                if (out.size() >= (size_t{1} << 20)) {
                    writer.Write(out);
                    out.clear();
                }
            };
            if (sensor.KeptPoints) {
                for (const TTITPoint& p : *sensor.KeptPoints) {
                    point(p.UnixTime(), p.Value);
                    flush();
                }
            } else {
                const TPointSeries::View& v = sensor.Points;
                for (int64_t k = 0; k < v.ChunkCount(); ++k) {
                    for (const TStoredPoint& p : v.Chunk(k)) point(p.UnixTime(), p.Value());
                    flush();
                }
            }
            out += "\t\t</tit>\n";
        }
        out += "\t</device>\n";
    }
    if (!snapshot.Devices.empty()) out += "</devices>\n";
    writer.Write(out);
    writer.Commit();
}

void SaveDataFile(const THardConfig& plant, const std::string& path) {
    WriteDataFile(SnapshotDataFile(plant), path);
}

namespace {

// The kept elements while a file is read: the plant's earlier ones, which
// the file's own replace number by number.
class KeptBuilder {
public:
    explicit KeptBuilder(const TKeptDataElements* earlier) {
        if (!earlier) return;
        for (const auto& d : earlier->Devices) {
            Device& device = devices_[{d.Addr, d.No}];
            device.name = d.SilosName;
            for (const auto& sensor : d.Sensors) device.sensors[sensor.No] = sensor.Points;
        }
    }

    // The device's entry; `name` is kept for a suspension the plant lacks.
    void AddDevice(int64_t addr, int64_t no, const char* name) { devices_[{addr, no}].name = name; }
    std::vector<TTITPoint>& Sensor(int64_t addr, int64_t no, int64_t sensor) {
        std::vector<TTITPoint>& points = devices_[{addr, no}].sensors[sensor];
        points.clear();
        return points;
    }

    std::shared_ptr<const TKeptDataElements> Make() {
        if (devices_.empty()) return nullptr;
        auto kept = std::make_shared<TKeptDataElements>();
        kept->Devices.reserve(devices_.size());
        for (auto& [key, d] : devices_) {
            TKeptDataElements::Device device{key.first, key.second, std::move(d.name), {}};
            for (auto& [no, points] : d.sensors) device.Sensors.push_back({no, std::move(points)});
            kept->Devices.push_back(std::move(device));
        }
        devices_.clear();
        return kept;
    }

private:
    struct Device {
        std::string name;
        std::map<int64_t, std::vector<TTITPoint>> sensors;
    };
    std::map<std::pair<int64_t, int64_t>, Device> devices_;
};

std::string ErrorWithLocation(const DataError& e, const std::string& path) {
    if (e.offset == kNoOffset) return e.message;
    return e.message + FileLocation(e.offset, LineInFile(path, e.offset));
}

}  // namespace

DataLoadResult LoadDataFile(THardConfig& plant, const std::string& path,
                            const SeriesSettings& settings, const DataLoadOptions& options) {
    plant.RequireNoPoll();
    DataLoadResult result;
    result.fileFound = true;
    // A plant configured larger than the largest there is still reads whole.
    const int64_t maxUnits = std::max<int64_t>(kMaxPlantUnits, plant.UnitCount());
    const int64_t maxSilos = std::max<int64_t>(kMaxPlantSilosPerUnit, plant.SilosPerUnit());
    const int64_t maxSensors = std::max<int64_t>(kMaxPlantSensorsPerSilos, plant.SensorsPerSilos());
    KeptBuilder kept(plant.KeptData.get());
    std::vector<TTITPoint> points;
    // The points of one tit, into `into`; those read before damage stay.
    auto readPoints = [&](pugi::xml_node t, uint64_t spanOffset, std::vector<TTITPoint>& into) {
        for (pugi::xml_node p = t.first_child(); p; p = p.next_sibling())
            if (p.type() == pugi::node_element) into.push_back(ReadPoint(p, spanOffset));
    };
    auto device = [&](pugi::xml_node d, uint64_t spanOffset) {
        const int64_t addr = NumberWithin(d, "Addr", maxUnits, spanOffset);
        const int64_t no = NumberWithin(d, "No", maxSilos, spanOffset);
        int64_t tits = 0;
        for (pugi::xml_node t = d.first_child(); t; t = t.next_sibling())
            if (t.type() == pugi::node_element && ++tits > maxSensors)
                throw DataError{"в элементе \"" + std::string(d.name()) + "\" больше " + std::to_string(maxSensors) +
                                    " элементов \"tit\"",
                                spanOffset + static_cast<uint64_t>(t.offset_debug()) - 1};
        TMB* unit = plant.UnitAt(addr);
        TSilos* silo = unit ? unit->SilosAt(no) : nullptr;
        if (silo) {
            ++result.devices;
            if (options.readSilosNames) silo->SilosName = d.attribute("SilosName").value();
        } else {
            // A suspension the plant lacks: kept whole, with its name.
            kept.AddDevice(addr, no, d.attribute("SilosName").value());
        }
        bool counted = silo != nullptr;
        for (pugi::xml_node t = d.first_child(); t; t = t.next_sibling()) {
            if (t.type() != pugi::node_element) continue;
            const int64_t sensorNo = NumberWithin(t, "No", maxSensors, spanOffset);
            TTIT* tit = silo ? silo->SensorAt(sensorNo) : nullptr;
            if (!tit) {
                std::vector<TTITPoint>& into = kept.Sensor(addr, no, sensorNo);
                ++result.keptSensors;
                if (!counted) ++result.keptDevices;  // one that a save writes: it has a sensor
                counted = true;
                try {
                    readPoints(t, spanOffset, into);
                } catch (const DataError&) {
                    result.keptPoints += static_cast<int64_t>(into.size());
                    throw;
                }
                result.keptPoints += static_cast<int64_t>(into.size());
                continue;
            }
            points.clear();
            auto store = [&] {
                tit->LoadPoints(points, settings);
                ++result.sensors;
                result.points += static_cast<int64_t>(points.size());
            };
            try {
                readPoints(t, spanOffset, points);
            } catch (const DataError&) {
                store();  // the points read before the damage stay
                throw;
            }
            store();
        }
    };
    try {
        result.fileFound = ReadChildren(path, options.readBlockBytes, device, options.bytesRead);
    } catch (const DataError& e) {
        result.error = ErrorWithLocation(e, path);
    } catch (const std::bad_alloc&) {
        result.error = "недостаточно памяти";
    }
    plant.KeptData = kept.Make();
    if (!result.error.empty()) {
        result.redLines.push_back("При чтении файла \"" + path + "\" ошибка: " + result.error);
        struct stat st {};
        if (options.keepDamagedAside && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            result.keptAs = KeepDamagedFileReporting(path, result.redLines);
        }
    }
    if (result.keptSensors > 0 || result.keptDevices > 0)
        result.redLines.push_back(KeptOutsideLine(path, result));
    return result;
}

std::string KeptOutsideLine(const std::string& path, const DataLoadResult& result) {
    return "Файл данных \"" + path + "\" содержит данные вне настроенного оборудования: подвесок " +
           std::to_string(result.keptDevices) + ", датчиков " + std::to_string(result.keptSensors) + ", точек " +
           std::to_string(result.keptPoints) +
           ". Они не показываются, но сохраняются в файле; проверьте \"Блоков\", \"ТУРов\" и \"ТД в ТУР\" в настройках";
}

DataFileExtent ScanDataFile(const std::string& path) {
    DataFileExtent extent;
    auto device = [&](pugi::xml_node d, uint64_t spanOffset) {
        extent.maxAddr = std::max(extent.maxAddr, RequiredInt(d, "Addr", spanOffset));
        extent.maxNo = std::max(extent.maxNo, RequiredInt(d, "No", spanOffset));
        for (pugi::xml_node t = d.first_child(); t; t = t.next_sibling())
            if (t.type() == pugi::node_element)
                extent.maxSensor = std::max(extent.maxSensor, RequiredInt(t, "No", spanOffset));
    };
    try {
        extent.fileFound = ReadChildren(path, size_t{8} << 20, device);
    } catch (const DataError& e) {
        extent.fileFound = true;
        extent.error = ErrorWithLocation(e, path);
    }
    return extent;
}

SizedDataLoad LoadDataFileSized(const std::string& path, const SeriesSettings& settings,
                                const DataLoadOptions& options) {
    SizedDataLoad out;
    const DataFileExtent extent = ScanDataFile(path);
    // Numbers beyond the largest plant are refused by the reading itself.
    auto fit = [](int64_t max, int64_t limit) { return static_cast<int>(std::clamp<int64_t>(max, -1, limit - 1) + 1); };
    const int units = fit(extent.maxAddr, kMaxPlantUnits);
    const int silos = fit(extent.maxNo, kMaxPlantSilosPerUnit);
    const int sensors = fit(extent.maxSensor, kMaxPlantSensorsPerSilos);
    out.plant = std::make_unique<THardConfig>(silos > 0 && sensors > 0 ? units : 0, silos, sensors);
    if (!extent.fileFound) return out;
    out.result = LoadDataFile(*out.plant, path, settings, options);
    // The plant was made for the file: anything it could not hold lay
    // beyond a damage the error already tells of, and a tool saves nothing.
    std::erase(out.result.redLines, KeptOutsideLine(path, out.result));
    return out;
}

}  // namespace silotherm
