#include "commands/sort.h"

#include "model/store.h"
