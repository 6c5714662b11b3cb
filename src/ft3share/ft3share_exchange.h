/* FT3 request/reply exchange and reply checking (included by ft3share.h). */
