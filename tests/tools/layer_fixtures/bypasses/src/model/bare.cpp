// clang-format off
#include "store.h"
#include "model/parts/store.h"
#include "model/store.hpp"
#include "gtest/gtest.h"
