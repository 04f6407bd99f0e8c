// clang-format off
#define SORT_HEADER "commands/sort.h"
#include SORT_HEADER
