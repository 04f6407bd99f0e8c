#pragma once

#include <vector>

#include "platform/machine.h"
