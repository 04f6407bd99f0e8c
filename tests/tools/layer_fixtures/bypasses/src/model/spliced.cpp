// clang-format off
#inc\
lude "commands/sort.h"
#include \  
    "commands/sort.h"
#include "ui/screen.h"
#include "commands/sort.h"
