/* Controller events (included by ft3share.h). */
