// clang-format off
#include "../commands/sort.h"
#include "./store.h"
#include "model/../commands/sort.h"
#include <../commands/sort.h>
#include "model/store.h"
