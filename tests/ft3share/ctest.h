/* The checks of the C tests: a failed CHECK is reported with its place and
 * the run goes on, so one run shows every failure; CheckSummary() prints the
 * closing count and gives the exit code. */
#ifndef SILOTHERM_TESTS_FT3SHARE_CTEST_H
#define SILOTHERM_TESTS_FT3SHARE_CTEST_H

#include <stdio.h>

static int passed, failed;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (cond) {                                                                  \
            ++passed;                                                                \
        } else {                                                                     \
            ++failed;                                                                \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                            \
    } while (0)

static inline int CheckSummary(void) {
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

#endif
