/*
 * Hands the command line to ServerMain and returns its exit code as the process's.
 */
#include "server/service.h"

int main(int argc, char** argv) { return silotherm::web::ServerMain(argc, argv); }
