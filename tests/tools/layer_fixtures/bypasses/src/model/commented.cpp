// clang-format off
// #include "commands/sort.h" stays a comment, and so does this line \
#include "commands/sort.h"
/* a note */ #include "commands/sort.h"
# /* */ include /* */ "commands/sort.h"
/* a note
   over two lines */ #include "commands/sort.h"
const char* text = "#include \"commands/sort.h\"";
