/* The frame functions of libft3share, called from C through the header only. */
#include <stdio.h>
#include <string.h>

#include "ctest.h"
#include "ft3share.h"

/* One buffer is reused; each block assigns its own contents first. */
int main(void) {
    static const uint8_t request[] = {0x53, 0xFE, 0xFA, 0x00, 0x00, 0x01};
    static const uint8_t expected[] = {0xA0, 0x26, 0x06, 0xD3, 0xFE, 0xFA, 0x00, 0x00, 0x01, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0xEC};
    ft3_buffer* b = ft3_buffer_new();
    CHECK(b != NULL);
    CHECK(ft3_buffer_assign(b, request, sizeof request) == FT3_OK);
    CHECK(MakePackageFT31(b, 0) == FT3_OK);
    CHECK(ft3_buffer_size(b) == sizeof expected);
    CHECK(memcmp(ft3_buffer_data(b), expected, sizeof expected) == 0);
    CHECK(TestPackageCRC_FT3(b, 0) == FT3_OK);
    /* A passing check leaves the last error as an empty string. */
    CHECK(strcmp(ft3_last_error(), "") == 0);

    /* A damaged CRC: status, message, octet 7 marked. */
    {
        uint8_t bad[sizeof expected];
        memcpy(bad, expected, sizeof bad);
        /* Only the final octet changes, 0xEC to 0xED. */
        bad[19] = 0xED;
        CHECK(ft3_buffer_assign(b, bad, sizeof bad) == FT3_OK);
        CHECK(TestPackageCRC_FT3(b, 0) == FT3_ECRC);
        /* The message prints octet 19 before octet 18: expected 0xEC, 0x24 shown as EC24, received
           ED24. */
        CHECK(strcmp(ft3_last_error(), "Ошибка CRC.\rНадо : EC24\rПолучили : ED24") == 0);
        /* The failed check also writes 0xF3 into octet 7, which held 0x00. */
        CHECK(ft3_buffer_data(b)[7] == 0xF3);
        /* Offset 3 leaves too few octets for the check and gives the bounds error. */
        CHECK(TestPackageCRC_FT3(b, 3) == FT3_ESHARE);
        CHECK(strcmp(ft3_last_error(), "Выход за границы массива") == 0);
    }

    /* A buffer beyond 16-bit positions is a bad argument, left untouched;
     * a length within it still checks that part. */
    {
        /* 70000 octets are more than 65535; static keeps the array off the stack. */
        static uint8_t big[70000];
        memcpy(big, expected, sizeof expected);
        memset(big + sizeof expected, 0x55, sizeof big - sizeof expected);
        CHECK(ft3_buffer_assign(b, big, sizeof big) == FT3_OK);
        CHECK(TestPackageCRC_FT3(b, 0) == FT3_EARG);
        CHECK(strcmp(ft3_last_error(), "Выход за границы массива") == 0);
        CHECK(ExtractPackageFT31(b) == FT3_EARG);
        CHECK(strcmp(ft3_last_error(), "Выход за границы массива") == 0);
        CHECK(ExtractPackageFT3(b) == FT3_EARG);
        /* Neither refused call changed a single octet of the buffer. */
        CHECK(ft3_buffer_size(b) == sizeof big && memcmp(ft3_buffer_data(b), big, sizeof big) == 0);
        /* A length of 20 checks only the frame at the start, so it passes. */
        CHECK(TestPackageCRC_FT3(b, sizeof expected) == FT3_OK);
    }

    /* CRC check value, written high octet first. */
    {
        uint32_t end = 0;
        CHECK(ft3_buffer_assign(b, (const uint8_t*)"123456789\0\0", 11) == FT3_OK);
        /* The CRC of the nine digits is written after them, high octet first: 0xC2 at index 9,
           0xB7 at index 10. */
        CHECK(CRC_FT3(b, 0, 9, &end) == FT3_OK);
        CHECK(end == 9);
        CHECK(ft3_buffer_data(b)[9] == 0xC2 && ft3_buffer_data(b)[10] == 0xB7);
        /* Nine octets from offset 5, plus the two CRC octets, need more than the 11 held. */
        CHECK(CRC_FT3(b, 5, 9, &end) == FT3_ESHARE);
    }

    /* Lengths, the walk, the layout bit. */
    CHECK(CalcLenPackageFT3(0) == 20 && CalcLenPackageFT3(16) == 23 && CalcLenPackageFT3(255) == 290);
    {
        uint16_t start = 2, index = 1;
        CHECK(ft3_buffer_assign(b, expected, sizeof expected) == FT3_OK);
        /* From start 2 and index 1 one step moves index to 2 and leaves start at 2. */
        CHECK(NextPosFT3(b, &start, &index, 0) == FT3_OK && start == 2 && index == 2);
        start = 2;
        index = 17;
        /* Index 17 cannot advance within the twenty-octet frame, so FT3_ESHARE. */
        CHECK(NextPosFT3(b, &start, &index, 0) == FT3_ESHARE);
    }
    /* 0xD3 and 0x53 differ only in bit 7 (0x80), which TestNew reports. */
    CHECK(TestNew(0xD3) == 1 && TestNew(0x53) == 0);

    /* Bad handles never crash. */
    CHECK(MakePackageFT3(NULL, 0) == FT3_EARG);
    /* NULL positions are refused without being dereferenced. */
    CHECK(NextPosFT3(b, NULL, NULL, 0) == FT3_EARG);
    CHECK(ft3_buffer_size(NULL) == 0);
    ft3_buffer_free(b);
    ft3_buffer_free(NULL);

    return CheckSummary();
}
