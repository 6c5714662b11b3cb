/* Controller events (included by ft3share.h). */

/* An event object made from an event record; free it with ft3_event_free. */
typedef struct ft3_event ft3_event;

/* Record lengths: 20 (long) and 8 (short). */
uint8_t LongEventLen(void);
uint8_t ShortEventLen(void);

/* *result = a new event object for the record at octet o of the buffer, of
 * the class for its code; isLong chooses the record size. With freeBuffer the
 * buffer is emptied on success; on failure it is left as it was and *result
 * is NULL. FT3_ESHARE "Событие 136 типа не поддерживает короткий формат" (161
 * for code 161) for a long-only code asked for short, "Нет данных для
 * формирования события" when the buffer ends inside the record. */
int GetEvntDT(ft3_buffer* buffer, uint8_t o, int freeBuffer, int isLong, ft3_event** result);

/* The Russian name of an event code, or the code in decimal. */
int GetNameEvent(uint8_t code, char* text, size_t capacity);
/* The same with the arguments the other way round. */
int GetEventName(char* text, size_t capacity, uint8_t code);

/* Frees an event object; NULL is allowed. */
void ft3_event_free(ft3_event* event);
/* The object's class name, e.g. "TEvTU168"; NULL for NULL. Valid as long as the object. */
const char* ft3_event_class_name(const ft3_event* event);
/* 1 when the object is of the named class or a class below it in the tree
 * (ft3_event_is(ev, "TEvLongPack") for a TEv194), else 0 (also for NULL). */
int ft3_event_is(const ft3_event* event, const char* class_name);

/* Field getters; each is FT3_EARG for a NULL argument. */
int ft3_event_is_long(const ft3_event* event, int* result);
int ft3_event_code(const ft3_event* event, uint8_t* result);
/* Long record: octet 1 whole; short record: its bits 6-7 as 0..3. */
int ft3_event_attr(const ft3_event* event, uint8_t* result);
int ft3_event_channel(const ft3_event* event, uint16_t* result);
/* Date-time of the record's stamp (0 when it does not decode); for a short
 * record the moment the object was made. */
int ft3_event_time(const ft3_event* event, double* result);
int ft3_event_value16(const ft3_event* event, uint16_t* result);
int ft3_event_value8(const ft3_event* event, uint8_t* result);
/* Record octets 10-13. */
int ft3_event_raw4(const ft3_event* event, uint8_t out[4]);
/* Copies the data octets (6; 7 for TEv09) and sets *count to their number;
 * FT3_EARG when capacity is smaller than that. */
int ft3_event_data(const ft3_event* event, uint8_t* out, size_t capacity, size_t* count);
/* Octet 12 minus 1: only TEv00 and TEv09, FT3_EARG for other classes. */
int ft3_event_index12(const ft3_event* event, int* result);
/* Octet 11: only TEv09, FT3_EARG for other classes. */
int ft3_event_value11(const ft3_event* event, uint8_t* result);
/* The description of a tele-control event (TEvTU169 and TEvTU168, codes 169
 * and 168); FT3_EARG for other classes. */
int ft3_event_description(const ft3_event* event, char* text, size_t capacity);
