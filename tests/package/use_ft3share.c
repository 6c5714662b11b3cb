/* A program of someone else's, built against the installed libft3share
 * through its pkg-config file: the CRC of "123456789". */
#include <ft3share.h>
#include <stdio.h>

int main(void) {
    const uint8_t text[] = "123456789";
    ft3_buffer* buffer = ft3_buffer_new();
    uint32_t crc = 0;
    int rc = buffer ? ft3_buffer_assign(buffer, text, 9) : 7;
    if (rc == 0) rc = CRC_FT3(buffer, 0, 9, &crc);
    ft3_buffer_free(buffer);
    if (rc != 0) {
        fprintf(stderr, "status %d: %s\n", rc, ft3_last_error());
        return 1;
    }
    printf("%04X\n", (unsigned)crc);
    return 0;
}
