/*
 * Turns pugixml parse statuses and byte offsets into Russian message text: a name for the status,
 * a location suffix, and the line number at an offset. The line is counted either in text in
 * memory or by reading the file in blocks.
 */
#include "plant/xmlerrors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <pugixml.hpp>

namespace silotherm {

std::string XmlErrorText(int status) {
    // A status not listed, such as a value outside the enum, keeps this general text.
    const char* text = "ошибка разбора XML";
    switch (static_cast<pugi::xml_parse_status>(status)) {
    case pugi::status_ok: text = "нет ошибки"; break;
    case pugi::status_file_not_found: text = "файл не найден"; break;
    case pugi::status_io_error: text = "ошибка чтения"; break;
    case pugi::status_out_of_memory: text = "недостаточно памяти"; break;
    case pugi::status_internal_error: text = "внутренняя ошибка разбора XML"; break;
    case pugi::status_unrecognized_tag: text = "нераспознанный тег"; break;
    case pugi::status_bad_pi: text = "ошибка в инструкции обработки"; break;
    case pugi::status_bad_comment: text = "ошибка в комментарии"; break;
    case pugi::status_bad_cdata: text = "ошибка в разделе CDATA"; break;
    case pugi::status_bad_doctype: text = "ошибка в объявлении типа документа"; break;
    case pugi::status_bad_pcdata: text = "ошибка в тексте"; break;
    case pugi::status_bad_start_element: text = "ошибка в открывающем теге"; break;
    case pugi::status_bad_attribute: text = "ошибка в атрибуте элемента"; break;
    case pugi::status_bad_end_element: text = "ошибка в закрывающем теге"; break;
    case pugi::status_end_element_mismatch: text = "закрывающий тег не соответствует открывающему"; break;
    case pugi::status_append_invalid_root: text = "недопустимый корневой элемент"; break;
    case pugi::status_no_document_element: text = "нет корневого элемента"; break;
    }
    return text;
}

std::string FileLocation(uint64_t offset, int64_t line) {
    // kNoOffset means no known position, so the suffix is empty. A line of 0 or less prints only
    // the offset.
    if (offset == kNoOffset) return {};
    std::string s = " (";
    if (line > 0) s += "строка " + std::to_string(line) + ", ";
    return s + "смещение " + std::to_string(offset) + ")";
}

int64_t LineAt(std::string_view text, uint64_t offset) {
    const size_t end = static_cast<size_t>(std::min<uint64_t>(offset, text.size()));
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
}

int64_t LineInFile(const std::string& path, uint64_t offset) {
    // A file that cannot be opened gives 0, which FileLocation prints without a line.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    std::vector<char> block(size_t{1} << 20);
    int64_t line = 1;
    uint64_t at = 0;
    // Reads blocks of up to 1 MiB until the offset. EINTR retries the read, while end of file or
    // an error stops with the count so far.
    while (at < offset) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), offset - at));
        const ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line += std::count(block.data(), block.data() + n, '\n');
        at += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return line;
}

}  // namespace silotherm
