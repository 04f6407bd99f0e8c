#include "commands/print.h"

#include "commands/sort.h"
#include "model/store.h"
