// The process entry of 미렐로. It reads no arguments and no environment of its own.

#include "context.hpp"
#include "main_start.hpp"

int main() { return mirelo::start(&mirelo::build_context); }
