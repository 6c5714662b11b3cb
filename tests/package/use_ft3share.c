/* A program of someone else's, built against the installed libft3share
 * through its pkg-config file: the CRC of "123456789", which the library
 * writes behind the octets, high octet first. */
#include <ft3share.h>
#include <stdio.h>

int main(void) {
    /* Room behind the nine octets for the CRC the function writes there. */
    const uint8_t text[11] = "123456789";
    ft3_buffer* buffer = ft3_buffer_new();
    uint32_t end = 0;
    unsigned crc = 0;
    int rc = buffer ? ft3_buffer_assign(buffer, text, sizeof text) : 7;
    if (rc == 0) rc = CRC_FT3(buffer, 0, 9, &end);
    if (rc == 0) crc = (unsigned)ft3_buffer_data(buffer)[end] << 8 | ft3_buffer_data(buffer)[end + 1];
    ft3_buffer_free(buffer);
    if (rc == 0 && end != 9) rc = 6;
    if (rc != 0) {
        fprintf(stderr, "status %d: %s\n", rc, ft3_last_error());
        return 1;
    }
    printf("%04X\n", crc);
    return 0;
}
