/* The exchange and reply-checking functions of libft3share, called from C
 * through the header only; with FT3SIM_PATH, one exchange against ft3sim. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef FT3SIM_PATH
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include "ctest.h"
#include "ft3share.h"

/* The buffer becomes the frame (MakePackageFT3: the control octet as given). */
static void Frame(ft3_buffer* b, const uint8_t* user, size_t n) {
    /* A failure here is reported at these lines inside Frame, not at the caller's. */
    CHECK(ft3_buffer_assign(b, user, n) == FT3_OK);
    CHECK(MakePackageFT3(b, 0) == FT3_OK);
}

/* True only when both the size and all n octets match, so a longer buffer with the right start
   fails. */
static int Holds(const ft3_buffer* b, const uint8_t* want, size_t n) {
    return ft3_buffer_size(b) == n && memcmp(ft3_buffer_data(b), want, n) == 0;
}

/* Each case frames the user octets with MakePackageFT3, unwraps them again and compares the result
   with the octets expected back. */
static void Unwrapping(ft3_buffer* b) {
    static const uint8_t reply[] = {0x88, 0xFA, 0x01, 0x00, 0x02, 0x14, 0x10, 0x03, 0x00, 0x02, 0x11, 0x22};
    static const uint8_t old[] = {0x08, 0x05, 0xFA, 0x14, 0x00, 0x04, 0xAA, 0xBB};
    static const uint8_t oldAsNew[] = {0x08, 0xFA, 0x05, 0x00, 0x04, 0x14, 0xAA, 0xBB};
    static const uint8_t alarm[] = {0x88, 0xFA, 0x01, 0x00, 0x80, 0x94};

    Frame(b, reply, sizeof reply);
    /* A reply already in the form that ExtractPackageFT31 gives comes back unchanged. */
    CHECK(ExtractPackageFT31(b) == FT3_OK);
    CHECK(Holds(b, reply, sizeof reply));

    Frame(b, old, sizeof old);
    /* ExtractPackageFT31 reorders old: octets 1 and 2 swap (0x05, 0xFA become 0xFA, 0x05), the two
       octets 0x00, 0x04 move ahead, 0x14 moves after them, and the first and the trailing octets
       stay put. */
    CHECK(ExtractPackageFT31(b) == FT3_OK);
    CHECK(Holds(b, oldAsNew, sizeof oldAsNew));

    Frame(b, old, sizeof old);
    /* ExtractPackageFT3 returns old unchanged, so only the FT31 form reorders. */
    CHECK(ExtractPackageFT3(b) == FT3_OK);
    CHECK(Holds(b, old, sizeof old));

    Frame(b, alarm, sizeof alarm);
    /* This reply gives FT3_EDEVSTATE, and the message ends with address 1, which is octet 2 of
       alarm. */
    CHECK(ExtractPackageFT31(b) == FT3_EDEVSTATE);
    CHECK(strcmp(ft3_last_error(), "Авария батареи питания ОЗУ\r\rпри ответе от контроллера с адресом 1") == 0);

    /* Too short for the link header: refused without reading past it. */
    CHECK(ft3_buffer_assign(b, reply, 4) == FT3_OK);
    /* Four octets give FT3_ENOREPLY, and the message names address 0. */
    CHECK(ExtractPackageFT31(b) == FT3_ENOREPLY);
    CHECK(strcmp(ft3_last_error(), "Выход за границы массива при ответе от контроллера с адресом 0") == 0);

    CHECK(ExtractPackageFT31(NULL) == FT3_EARG);
}

/* The texts are NUL-terminated; code 13 has no text of its own and gets a numbered one, while 245
   gives an empty string. */
static void Texts(void) {
    char text[256];
    char tiny[8];
    CHECK(TestInputCod(text, sizeof text, 5) == FT3_OK);
    CHECK(strcmp(text, "Ошибка процессора С165 класса B. ") == 0);
    CHECK(TestInputCod(text, sizeof text, 13) == FT3_OK);
    CHECK(strcmp(text, "Ошибка №13. ") == 0);
    CHECK(TestInputCod(text, sizeof text, 245) == FT3_OK);
    CHECK(strcmp(text, "") == 0);
    CHECK(TestStateDev(text, sizeof text, 0x81) == FT3_OK);
    /* 0x81 gives two texts, each ended by \r, joined in order. */
    CHECK(strcmp(text, "Обнаружена ошибка при исполнении хотя бы одной из процедур.\rАвария батареи питания ОЗУ\r") == 0);
    CHECK(DecodeDevState(0x21, text, sizeof text) == FT3_OK);
    /* Here the two texts are joined with no separator between them. */
    CHECK(strcmp(text, "Обнаружена ошибка процедуры.Рестарт вторичной станции.") == 0);
    CHECK(DecodeDevState(0, text, sizeof text) == FT3_OK);
    CHECK(strcmp(text, "Нормальное состояние") == 0);
    /* Too small: a terminated cut on a character boundary. */
    CHECK(DecodeDevState(0, tiny, sizeof tiny) == FT3_ETEXT);
    /* Each Cyrillic letter takes two UTF-8 octets: three letters plus the NUL use 7 of the 8
       octets, and a fourth letter would need 9, so the cut stops there. */
    CHECK(strcmp(tiny, "Нор") == 0);
    CHECK(TestInputCod(NULL, 10, 1) == FT3_EARG);
}

/* Checks the default port parameters and that a failed open gives a NULL port, an error code and a
   message. */
static void Ports(void) {
    ft3_port_params p;
    ft3_port* port = (ft3_port*)&p; /* must come back NULL */
    ft3_port_params_default(&p);
    CHECK(p.baud_rate == 19200 && p.byte_size == 8 && p.parity == 0 && p.stop_bits == 0);
    CHECK(p.read_interval_timeout == 50 && p.read_timeout_multiplier == 50 && p.read_timeout_constant == 100);
    CHECK(p.write_timeout_multiplier == 10 && p.write_timeout_constant == 5);
    CHECK(p.rs485 == 0 && p.echo == 0 && p.rsv_clear == 1);

    /* A path that cannot exist gives FT3_EPORT, a NULL port and a non-empty message. */
    CHECK(ft3_port_open("/nonexistent/tty", NULL, &port) == FT3_EPORT);
    CHECK(port == NULL);
    CHECK(strlen(ft3_last_error()) > 0);
    /* A NULL path is refused, and closing or exchanging with NULL handles must not crash. */
    CHECK(ft3_port_open(NULL, NULL, &port) == FT3_EARG);
    ft3_port_close(NULL);
    CHECK(ExchangeFT3(NULL, NULL) == FT3_EARG);
}

#ifdef FT3SIM_PATH
/* Monotonic milliseconds, passed to ExchangeFT3Ex as its clock, so a change of the wall clock
   cannot distort elapsed. */
static int64_t Millis(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Starts ft3sim on a link in dir and waits (bounded) for its READY line. */
static pid_t StartSim(const char* dir, char* link, size_t linkSize) {
    char plant[512];
    int out[2];
    pid_t pid;
    FILE* f;
    char ready[16] = {0};
    size_t got = 0;
    /* The plant file must exist before ft3sim is started, since its path is passed with --plant. */
    snprintf(plant, sizeof plant, "%s/plant.xml", dir);
    snprintf(link, linkSize, "%s/COM1", dir);
    f = fopen(plant, "w");
    if (!f) return -1;
    fputs("<plant units=\"2\" silos=\"3\" sensors=\"6\" default=\"15.0\"/>\n", f);
    fclose(f);
    /* The child's standard output goes into the pipe so that the parent can wait for READY. */
    if (pipe(out) != 0) return -1;
    pid = fork();
    if (pid == 0) {
        /* After dup2 both pipe ends are closed in the child, leaving fd 1 as its only writer;
           _exit(127) runs only if execl fails. */
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(FT3SIM_PATH, FT3SIM_PATH, "--link", link, "--plant", plant, "--ignore-stdin", (char*)NULL);
        _exit(127);
    }
    /* The parent closes its write end so that a read sees end of file when the child exits instead
       of blocking. */
    close(out[1]);
    /* Reads exactly the six octets of "READY\n"; each poll waits at most 10 s, so a silent
       simulator ends the loop. ready is zero-filled, so strcmp always sees a terminated string. */
    while (got < 6) {
        struct pollfd pfd;
        ssize_t n;
        pfd.fd = out[0];
        pfd.events = POLLIN;
        if (poll(&pfd, 1, 10000) <= 0) break;
        n = read(out[0], ready + got, 6 - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(out[0]);
    /* On any other outcome the child is killed and reaped so that no zombie remains, and -1
       reports the failure. */
    if (strcmp(ready, "READY\n") != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
        return -1;
    }
    return pid;
}

/* Starts the simulator in a fresh directory, sends one identifier request through the port on its
   link, checks the reply's fields and removes the files whatever the outcome. */
static void AgainstTheSimulator(ft3_buffer* b) {
    /* The identifier request to 254: the data-collection controller answers
     * with its own address. */
    static const uint8_t request[] = {0x53, 0xFE, 0xFA, 0x00, 0x00, 0x01};
    char dir[] = "/tmp/ft3share-ctest-XXXXXX";
    char link[600];
    char plant[600];
    ft3_port* port = NULL;
    int64_t elapsed = -2;
    pid_t pid;
    if (!mkdtemp(dir)) {
        /* !"mkdtemp" is always 0, so this records a failure and prints the word. */
        CHECK(!"mkdtemp");
        return;
    }
    pid = StartSim(dir, link, sizeof link);
    CHECK(pid > 0);
    if (pid > 0) {
        CHECK(ft3_port_open(link, NULL, &port) == FT3_OK);
        if (port) {
            CHECK(ft3_buffer_assign(b, request, sizeof request) == FT3_OK);
            CHECK(MakePackageFT31(b, 0) == FT3_OK);
            /* Timeout of 1000 ms; elapsed starts at -2, so a call that never writes it fails the
               next check. */
            CHECK(ExchangeFT3Ex(port, b, 1000, Millis, &elapsed) == FT3_OK);
            CHECK(elapsed >= 0);
            /* New layout: to us, from the controller's own address, command 1
             * (bit 7: the status was checked). */
            CHECK(ft3_buffer_size(b) >= 6);
            /* Guards the indexing below, which reads up to reply[5]. */
            if (ft3_buffer_size(b) >= 6) {
                const uint8_t* reply = ft3_buffer_data(b);
                CHECK((reply[0] & 0x80) != 0);
                CHECK(reply[1] == 0xFA);
                CHECK(reply[2] != 0xFE && reply[2] < 250);
                CHECK((reply[5] & 0x7F) == 0x01);
            }
            ft3_port_close(port);
        }
        /* SIGTERM, then waitpid reaps the child before its files are removed. */
        kill(pid, SIGTERM);
        waitpid(pid, NULL, 0);
    }
    /* The plant file and the link go first, since rmdir removes only an empty directory. */
    snprintf(plant, sizeof plant, "%s/plant.xml", dir);
    remove(plant);
    remove(link);
    rmdir(dir);
}
#endif

/* The same buffer serves the unwrapping cases and the simulator exchange; the simulator part is
   built only when FT3SIM_PATH is defined. */
int main(void) {
    ft3_buffer* b = ft3_buffer_new();
    CHECK(b != NULL);
    Unwrapping(b);
    Texts();
    Ports();
#ifdef FT3SIM_PATH
    AgainstTheSimulator(b);
#endif
    ft3_buffer_free(b);
    return CheckSummary();
}
