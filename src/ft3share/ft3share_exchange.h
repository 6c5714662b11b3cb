/* FT3 request/reply exchange and reply checking (included by ft3share.h).
 *
 * A port handle is one open serial port. Every exchange holds the library's
 * process-wide FT3 lock from the first octet sent to the last octet read, so
 * exchanges from several threads never interleave on a line. On success the
 * buffer holds the reply's user data in the new layout: control,
 * destination, source, input code, state, command, data. On failure its
 * content is unspecified and ft3_last_error() gives the message. */

typedef struct ft3_port ft3_port;

/* Line parameters and time-outs (milliseconds) of a port handle. */
typedef struct ft3_port_params {
    uint32_t baud_rate;
    uint8_t byte_size;  /* 5..8 */
    uint8_t parity;     /* 0 none, 1 odd, 2 even, 3 mark, 4 space */
    uint8_t stop_bits;  /* 0 one, 1 one and a half, 2 two */
    uint32_t read_interval_timeout;
    uint32_t read_timeout_multiplier;
    uint32_t read_timeout_constant;
    uint32_t write_timeout_multiplier;
    uint32_t write_timeout_constant;
    int rs485;      /* != 0: RS-485 sending, RTS as transmitter enable */
    int echo;       /* != 0: every sent octet comes back and is read back */
    int rsv_clear;  /* != 0: discard unread input before each send */
} ft3_port_params;

/* The defaults of the monitor's own port: 19200 baud 8N1, time-outs
 * 50/50/100/10/5, no RS-485, no echo, unread input discarded before a send. */
void ft3_port_params_default(ft3_port_params* params);

/* Opens the serial device at path (a tty, a USB adapter, a pseudo-terminal)
 * with params (NULL: the defaults). FT3_EPORT with the system's reason when
 * the device cannot be opened; *port is then NULL. */
int ft3_port_open(const char* path, const ft3_port_params* params, ft3_port** port);
/* Closes the port and frees the handle; NULL is ignored. */
void ft3_port_close(ft3_port* port);

/* Sends the request frame in buffer and replaces it by the reply's user data;
 * one search for the reply. A frame equal to the request is its echo (a line
 * that echoes while echo is 0) and is skipped; a frame whose rest does not
 * come within its time on the wire plus the reply time-out fails at once. */
int ExchangeFT3(ft3_port* port, ft3_buffer* buffer);

/* As ExchangeFT3, searching for the reply again until wait ms have passed
 * since the send (at least once); within the wait, what came of a frame that
 * did not come whole is searched again. *result: clock() at the end of the
 * reply minus clock() right after the send, or -1 when clock is NULL. */
int ExchangeFT3Ex(ft3_port* port, ft3_buffer* buffer, uint16_t wait, int64_t (*clock)(void),
                  int64_t* result);

/* Reads octets until A0 26 and the length octet have come, at most limit + 1;
 * buffer becomes A0 26 L. address names the controller in the messages. */
int FindMessageFT3(ft3_port* port, uint8_t address, ft3_buffer* buffer, uint8_t limit);

/* Checks a complete reply frame (either layout) and replaces it by its user
 * data in the new layout; the status is checked when command bit 7 is set.
 * A buffer longer than 65535 octets is refused with FT3_EARG ("Выход за
 * границы массива"), as by ExtractPackageFT3. */
int ExtractPackageFT31(ft3_buffer* buffer);
/* Checks a complete old-layout reply frame and replaces it by its user data
 * as it stands; the status is always checked. */
int ExtractPackageFT3(ft3_buffer* buffer);

/* The input code's text ("" for 0 and 240..255). */
int TestInputCod(char* text, size_t capacity, uint8_t code);
/* The error texts of the set state bits, each ending in a carriage return. */
int TestStateDev(char* text, size_t capacity, uint8_t state);
/* The state for display ("Нормальное состояние" for 0). */
int DecodeDevState(uint8_t state, char* text, size_t capacity);
