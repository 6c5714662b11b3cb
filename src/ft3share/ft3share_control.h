/* Controller date-time stamps, identifier text, data-request helpers (included by ft3share.h). */

/* Date-times are days since 30.12.1899 in local time, the fraction being the
 * time of day (the Delphi TDateTime). */

/* *result = the date-time of the 7-octet stamp (ms within the minute, minute,
 * hour, day, month, year - 2000); 0 for seven zero octets. FT3_EOTHER for a
 * stamp naming no real date or time. */
int Time2aToDateTime(const uint8_t stamp[7], double* result);

/* The stamp at octet pos of the buffer: 7 octets when full != 0, otherwise the
 * 5-octet short form (minute, hour, day, month, year). FT3_ESHARE when the
 * stamp does not lie inside the buffer, FT3_EOTHER when it does not decode. */
int DecodeTime_2a(const ft3_buffer* buffer, uint16_t pos, int full, double* result);

/* The controller identifier text of a 24-bit identifier, e.g. 0x05504C gives
 * "KB305C"; at most seven characters ("AA1000C" for 0x28), so a capacity of
 * FT3_ID_TEXT_SIZE octets always holds it with its NUL. */
#define FT3_ID_TEXT_SIZE 8
int DecodeIDDevFT3(uint32_t id, char* text, size_t capacity);

/* Helpers for the reply user data of the data request (command 0x14). Each
 * fails with FT3_ESHARE "Выход за границы массива" when the reply is too short. */
/* Channel count: codes 1..5 give 1, 8, 16, 32, 64; code 15 the count in octet
 * 7; any other code FT3_ESHARE "Код числа каналов N не поддерживается". */
int GetCountDT_14(const ft3_buffer* reply, uint8_t* result);
/* Channel address (16-bit, behind the count). */
int GetAddrCH_14(const ft3_buffer* reply, uint16_t* result);
/* Data format code: bits 0-3 of the format octet. */
int GetFormatDT_14(const ft3_buffer* reply, uint8_t* result);
/* *result = 1 when bit 5 of the format octet is set, else 0. */
int IsLastTrust_14(const ft3_buffer* reply, int* result);
/* *result = 1 when bit 7 of the format octet is set, else 0. */
int IsFldPresent_14(const ft3_buffer* reply, int* result);
/* Position of the data: 10, or 11 when the count code is 15. */
int GetPosDT_14(const ft3_buffer* reply, uint16_t* result);
