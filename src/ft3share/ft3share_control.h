/* Controller date-time stamps, identifier text, data-request helpers (included by ft3share.h). */
