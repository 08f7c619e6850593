#pragma once

// The held carts' items_json is read and written with the program's ordered JSON: the stored text
// tells whole numbers from reals and keeps its keys in a fixed order.
#include "data/json/ordered_json.h"
