/*
 * Wraps controller events for C callers. GetEvntDT builds an event from a record in a buffer and
 * hands out an ft3_event that owns it; the ft3_event_* getters read it, and ft3_event_free
 * destroys it. Common fields go through Field, which checks the handle and reads the member
 * directly without Guard. Class-specific fields use dynamic_cast to find the event's real class
 * and answer FT3_EARG through NoSuchField when the class lacks the field. Text results go through
 * TextResult, which merges the Guard status with CopyText's.
 */
#include <algorithm>
#include <memory>

#include "ft3share_internal.h"
#include "protocol/ft3event.h"

using namespace silotherm::ft3share;

struct ft3_event {
    // The wrapper owns the event, so deleting the wrapper destroys the event.
    std::unique_ptr<silotherm::TEventFT3> event;
};

namespace {

// Runs f(text) for a text result and copies it out.
template <class F>
int TextResult(char* text, size_t capacity, F&& f) {
    if (!text) return BadArgument("text");
    int status = FT3_OK;
    // A thrown exception's status takes precedence; FT3_ETEXT comes back only when the text was
    // produced but did not fit.
    const int guarded = Guard([&] { status = CopyText(f(), text, capacity); });
    return guarded != FT3_OK ? guarded : status;
}

template <class T, class F>
int Field(const ft3_event* e, T* result, F&& get) {
    if (!e || !e->event || !result) return BadArgument("event/result");
    // Field clears the last message itself because it does not run through Guard; the getter is a
    // plain member read that cannot fail.
    SetLastError("");
    *result = get(*e->event);
    return FT3_OK;
}

int NoSuchField(const char* field) {
    // BadArgument copies the text into the thread's message string, so the temporary lasting only
    // for this statement is enough.
    return BadArgument((std::string("у события этого класса нет поля ") + field).c_str());
}

}  // namespace

extern "C" {

uint8_t LongEventLen(void) { return silotherm::LongEventLen(); }
uint8_t ShortEventLen(void) { return silotherm::ShortEventLen(); }

int GetEvntDT(ft3_buffer* buffer, uint8_t o, int freeBuffer, int isLong, ft3_event** result) {
    if (!buffer || !result) return BadArgument("buffer/result");
    *result = nullptr;
    return Guard([&] {
        // The wrapper exists before the event is built, so if GetEvntDT throws, the wrapper is
        // freed on unwinding; release hands ownership out only after success.
        auto wrapper = std::make_unique<ft3_event>();
        wrapper->event = silotherm::GetEvntDT(buffer->bytes, o, freeBuffer != 0, isLong != 0);
        *result = wrapper.release();
    });
}

int GetNameEvent(uint8_t code, char* text, size_t capacity) {
    return TextResult(text, capacity, [&] { return silotherm::GetNameEvent(code); });
}

int GetEventName(char* text, size_t capacity, uint8_t code) {
    return TextResult(text, capacity, [&] { return silotherm::GetEventName(code); });
}

void ft3_event_free(ft3_event* event) { delete event; }

const char* ft3_event_class_name(const ft3_event* event) {
    return (event && event->event) ? event->event->ClassName() : nullptr;
}

int ft3_event_is(const ft3_event* event, const char* class_name) {
    return (event && event->event && class_name && event->event->IsA(class_name)) ? 1 : 0;
}

int ft3_event_is_long(const ft3_event* e, int* r) {
    // The bool is turned into 0 or 1 for the int result.
    return Field(e, r, [](const auto& ev) { return ev.IsLong ? 1 : 0; });
}
int ft3_event_code(const ft3_event* e, uint8_t* r) {
    return Field(e, r, [](const auto& ev) { return ev.EventCode; });
}
int ft3_event_attr(const ft3_event* e, uint8_t* r) {
    return Field(e, r, [](const auto& ev) { return ev.Attr; });
}
int ft3_event_channel(const ft3_event* e, uint16_t* r) {
    return Field(e, r, [](const auto& ev) { return ev.Channel; });
}
int ft3_event_time(const ft3_event* e, double* r) {
    return Field(e, r, [](const auto& ev) { return ev.EventTime; });
}
int ft3_event_value16(const ft3_event* e, uint16_t* r) {
    return Field(e, r, [](const auto& ev) { return ev.Value16; });
}
int ft3_event_value8(const ft3_event* e, uint8_t* r) {
    return Field(e, r, [](const auto& ev) { return ev.Value8; });
}

int ft3_event_raw4(const ft3_event* e, uint8_t out[4]) {
    if (!e || !e->event || !out) return BadArgument("event/out");
    SetLastError("");
    std::copy(e->event->Raw4.begin(), e->event->Raw4.end(), out);
    return FT3_OK;
}

int ft3_event_data(const ft3_event* e, uint8_t* out, size_t capacity, size_t* count) {
    if (!e || !e->event || !out || !count) return BadArgument("event/out/count");
    const auto& data = e->event->Data;
    *count = data.size();
    if (capacity < data.size()) return BadArgument("capacity");
    SetLastError("");
    std::copy(data.begin(), data.end(), out);
    return FT3_OK;
}

int ft3_event_index12(const ft3_event* e, int* r) {
    if (!e || !e->event || !r) return BadArgument("event/result");
    // Index12 exists only on TEv00 and TEv09, and they are tried in turn.
    if (const auto* ev = dynamic_cast<const silotherm::TEv00*>(e->event.get())) {
        SetLastError("");
        *r = ev->Index12;
        return FT3_OK;
    }
    if (const auto* ev = dynamic_cast<const silotherm::TEv09*>(e->event.get())) {
        SetLastError("");
        *r = ev->Index12;
        return FT3_OK;
    }
    return NoSuchField("Index12");
}

int ft3_event_value11(const ft3_event* e, uint8_t* r) {
    if (!e || !e->event || !r) return BadArgument("event/result");
    if (const auto* ev = dynamic_cast<const silotherm::TEv09*>(e->event.get())) {
        SetLastError("");
        *r = ev->Value11;
        return FT3_OK;
    }
    return NoSuchField("Value11");
}

int ft3_event_description(const ft3_event* e, char* text, size_t capacity) {
    if (!e || !e->event) return BadArgument("event");
    const auto* tu = dynamic_cast<const silotherm::TEvTU169*>(e->event.get());
    if (!tu) return NoSuchField("GetDescription");
    // The class is checked before TextResult looks at text, so a wrong class is reported even when
    // text is NULL.
    return TextResult(text, capacity, [&] { return tu->GetDescription(); });
}

}
