// clang-format off
const char open = '[';
int a; int b;
#include "commands/sort.h"
// Both brackets are character literals, so the include between them counts.
const char close = ']';
#include "commands/sort.h"
