/* FT3 frames and CRC (included by ft3share.h). */

/* CRC of count octets from start, written behind them high octet first;
 * *result = start + count. FT3_ESHARE when that reaches past the buffer. */
int CRC_FT3(ft3_buffer* buffer, uint16_t start, uint16_t count, uint32_t* result);

/* Whole frame length for the length octet: 20 for 0..15, 23 for 16, 290 for 255. */
uint16_t CalcLenPackageFT3(uint8_t length);

/* Replaces the user data in the buffer by the complete frame; with
 * withoutLength 0 the length octet is the user-octet count, otherwise the
 * first octet serves as the length octet. */
int MakePackageFT3(ft3_buffer* buffer, uint16_t withoutLength);
/* Sets bit 7 of the control octet (new layout), then MakePackageFT3. */
int MakePackageFT31(ft3_buffer* buffer, uint16_t withoutLength);

/* Advances (block start, index in block) to the next user octet; withCrc != 0
 * writes the CRC of a block it closes. FT3_ESHARE past the buffer's end or
 * when the next block start would not fit in 16 bits. */
int NextPosFT3(ft3_buffer* buffer, uint16_t* blockStart, uint16_t* index, int withCrc);

/* Verifies every block CRC of the first length octets (0: all). On FT3_ECRC
 * the failing block carries the recomputed CRC and octet 7, when the buffer
 * has one, reads 0xF3. With length 0 a buffer longer than 65535 octets is
 * refused with FT3_EARG ("Выход за границы массива"). */
int TestPackageCRC_FT3(ft3_buffer* buffer, uint16_t length);

/* 1 when bit 7 of the control octet is set (new layout), else 0. */
int TestNew(uint8_t control);
