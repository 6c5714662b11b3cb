#include "plant/xmlerrors.h"

#include <pugixml.hpp>

namespace silotherm {

std::string XmlErrorText(int status, uint64_t offset) {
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
    return std::string(text) + " (смещение " + std::to_string(offset) + ")";
}

}  // namespace silotherm
