// clang-format off
%:include "commands/sort.h"
#include_next "commands/sort.h"
#import "commands/sort.h"
  #  include"commands/sort.h"
