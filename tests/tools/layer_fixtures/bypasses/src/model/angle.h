// clang-format off
#pragma once

#include <sys/stat.h>
#include <vector>

#include <commands/sort.h>
#include "ui/screen.h"
