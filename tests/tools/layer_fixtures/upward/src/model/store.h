// A store that reaches up into a command.
#pragma once

#include "commands/sort.h"
#include "ui/screen.h"
